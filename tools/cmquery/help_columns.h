// The two columns of the usage text, kept within 80 columns.
#ifndef CMQUERY_HELP_COLUMNS_H
#define CMQUERY_HELP_COLUMNS_H

#include <string>

namespace cmquery {

// "  LEFT    TEXT\n": the text starts at column 25 and wraps there; a left
// side too wide for its column stands on a line of its own.
std::string HelpLine(const std::string& left, const std::string& text);

} // namespace cmquery

#endif
