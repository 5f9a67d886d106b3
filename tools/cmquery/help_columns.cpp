/*
 * Lays out usage text in two columns by counting bytes, and joins words into lists. HelpLine
 * places the left side first, then adds the text word by word, breaking before a word that would
 * pass the width.
 */
#include "help_columns.h"

namespace cmquery {

namespace {

const size_t kTextColumn = 24;
const size_t kWidth = 79;

} // namespace

std::string HelpLine(const std::string& left, const std::string& text) {
    const std::string indent(kTextColumn, ' ');
    std::string out = "  " + left;
    // Two spaces must remain before the text: a left side of 20 bytes still fits (2 + 20 + 2 =
    // 24), one of 21 gets its own line.
    if (out.size() + 2 > kTextColumn)
        out += "\n" + indent;
    else
        out.resize(kTextColumn, ' ');
    size_t column = kTextColumn;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // At column 70 a word of 8 ends at 79 and stays, one of 9 wraps. The first word on a line
        // is never wrapped, so an overlong word runs past the width instead of leaving an empty
        // line.
        if (column > kTextColumn && column + 1 + word.size() > kWidth) {
            out += "\n" + indent;
            column = kTextColumn;
        } else if (column > kTextColumn) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out + "\n";
}

void AddWord(std::string* list, const char* separator, const std::string& word) {
    if (!list->empty())
        *list += separator;
    *list += word;
}

} // namespace cmquery
