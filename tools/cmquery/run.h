// The whole tool as a function: the command line in, the exit status out
// (0 done, 1 the command failed, 2 it was called the wrong way, 3 another
// run kept the store too long).
#ifndef CMQUERY_RUN_H
#define CMQUERY_RUN_H

#include <ostream>
#include <string>
#include <vector>

namespace cmquery {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace cmquery

#endif
