// The whole tool as a function: the command line in, the exit status out
// (one of the ExitStatus values of failure.h).
#ifndef CMQUERY_RUN_H
#define CMQUERY_RUN_H

#include <ostream>
#include <string>
#include <vector>

namespace cmquery {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace cmquery

#endif
