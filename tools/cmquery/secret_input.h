// Secrets typed or piped in, so that they stay out of the process list and
// the shell's history.
#ifndef CMQUERY_SECRET_INPUT_H
#define CMQUERY_SECRET_INPUT_H

#include <ostream>
#include <string>

namespace cmquery {

// The value given as this word on the command line is read from stdin.
extern const char kFromStdin[];

// One line of stdin (without its line end). On a terminal it asks on `err`
// with `prompt` and does not echo what is typed; a signal that ends or
// stops the run meanwhile gives the terminal its echo back first. Throws
// ToolError when stdin ends before the line or cannot be read.
std::string ReadSecretLine(const std::string& prompt, std::ostream& err);

} // namespace cmquery

#endif
