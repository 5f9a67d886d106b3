// Text typed by the user enters the tool's query templates only as an XPath
// string literal, never as raw XPath. (The library quotes its own patterns
// the same way; the tool stands on the public API alone, so it has its own.)
#ifndef CMQUERY_XPATH_LITERAL_H
#define CMQUERY_XPATH_LITERAL_H

#include <string>

namespace cmquery {

// "text" when it holds no double quote; 'text' when it holds a double quote
// but no single one; otherwise concat() of pieces that each fit one form,
// nested so that no concat() takes more than 64 arguments.
std::u16string XPathLiteral(const std::u16string& text);

} // namespace cmquery

#endif
