// The texts kept in the repository beside the tool, made from the command
// and option tables: the manual page, the bash completion and the README's
// usage block. scripts/update-cmquery-docs writes them; a test checks that
// what is kept is what these make.
#ifndef CMQUERY_DOCS_H
#define CMQUERY_DOCS_H

#include <string>

namespace cmquery {

// cmquery(1) in roff (man macros).
std::string ManualPage();

// A bash completion script for cmquery.
std::string CompletionScript();

// The README's usage block: the tool's usage in a fenced code block.
std::string ReadmeUsage();

} // namespace cmquery

#endif
