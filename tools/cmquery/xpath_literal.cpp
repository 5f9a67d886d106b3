#include "xpath_literal.h"

#include <algorithm>
#include <vector>

namespace cmquery {

namespace {

// XPath engines evaluate the arguments of one call recursively and refuse a
// few thousand of them, so a concat() takes at most this many and concat()s
// nest: the depth grows with the logarithm of the pieces, the size stays
// linear in the text.
const size_t kConcatArity = 64;

// Runs of double quotes, in single quotes, and runs of anything else, in
// double quotes.
std::vector<std::u16string> QuotedPieces(const std::u16string& text) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        const bool quotes = text[start] == u'"';
        size_t end = quotes ? text.find_first_not_of(u'"', start) : text.find(u'"', start);
        if (end == std::u16string::npos)
            end = text.size();
        const char16_t mark = quotes ? u'\'' : u'"';
        pieces.push_back(mark + text.substr(start, end - start) + mark);
        start = end;
    }
    return pieces;
}

// Each run of up to kConcatArity arguments joined by one concat(); a last
// run of one stays as it is, since concat() takes two arguments or more.
std::vector<std::u16string> Grouped(const std::vector<std::u16string>& arguments) {
    std::vector<std::u16string> groups;
    for (size_t first = 0; first < arguments.size(); first += kConcatArity) {
        const size_t end = std::min(first + kConcatArity, arguments.size());
        if (end - first == 1) {
            groups.push_back(arguments[first]);
            continue;
        }
        std::u16string group = u"concat(";
        for (size_t i = first; i < end; ++i) {
            if (i != first)
                group += u", ";
            group += arguments[i];
        }
        groups.push_back(group + u")");
    }
    return groups;
}

} // namespace

std::u16string XPathLiteral(const std::u16string& text) {
    if (text.find(u'"') == std::u16string::npos)
        return u"\"" + text + u"\"";
    if (text.find(u'\'') == std::u16string::npos)
        return u"'" + text + u"'";
    // Both marks make two pieces or more, so the last grouping leaves one
    // concat().
    std::vector<std::u16string> arguments = QuotedPieces(text);
    do
        arguments = Grouped(arguments);
    while (arguments.size() > 1);
    return arguments.front();
}

} // namespace cmquery
