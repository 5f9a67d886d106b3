#include "xpath_literal.h"

namespace cmquery {

std::u16string XPathLiteral(const std::u16string& text) {
    if (text.find(u'"') == std::u16string::npos)
        return u"\"" + text + u"\"";
    if (text.find(u'\'') == std::u16string::npos)
        return u"'" + text + u"'";
    // Split before each double quote: every piece then starts with its
    // quotes and holds no other, so it goes in single quotes when it has a
    // double quote and in double quotes otherwise.
    std::u16string literal = u"concat(";
    size_t start = 0;
    while (start < text.size()) {
        size_t quote = text.find(u'"', start);
        size_t end = quote == start ? text.find_first_not_of(u'"', start) : quote;
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string piece = text.substr(start, end - start);
        const char16_t mark = piece[0] == u'"' ? u'\'' : u'"';
        if (start != 0)
            literal += u", ";
        literal += mark + piece + mark;
        start = end;
    }
    return literal + u")";
}

} // namespace cmquery
