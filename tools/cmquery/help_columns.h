// The layout of the usage text: two columns kept within 80, and lists of
// names.
#ifndef CMQUERY_HELP_COLUMNS_H
#define CMQUERY_HELP_COLUMNS_H

#include <string>

namespace cmquery {

// "  LEFT    TEXT\n": the text starts at column 25 and wraps there; a left
// side too wide for its column stands on a line of its own.
std::string HelpLine(const std::string& left, const std::string& text);

// Appends word to a list of words set apart by separator ("a, b").
void AddWord(std::string* list, const char* separator, const std::string& word);

} // namespace cmquery

#endif
