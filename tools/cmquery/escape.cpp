/*
 * Turns arbitrary bytes into text fit for a terminal, a colon-separated line or a shell command.
 * The forms rest on UnitAt, which cuts the text into characters and stray bytes; callers step on
 * by the length it returns. CommandLine quotes its operands with ShellWord and reads the store
 * from a file-wide setting that HintedStore changes and restores.
 */
#include "escape.h"

#include "text.h"

#include <cstdio>

namespace cmquery {

TextUnit UnitAt(const std::string& text, size_t i) {
    char32_t code = 0;
    const size_t length = Utf8At(text, i, &code);
    // The length is 1 even for a broken sequence, so the loops that step by it move on and try
    // again at the next byte.
    if (length == 0)
        return TextUnit{TextUnit::kStray, 1, static_cast<unsigned char>(text[i])};
    // A C1 character takes two bytes in UTF-8, so U+0085 has length 2 and is written as \xc2\x85.
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    return TextUnit{control ? TextUnit::kControl : TextUnit::kShown, length,
                    static_cast<unsigned>(code)};
}

namespace {

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Appends "\xHH" for each of the n bytes at text[i].
void HexBytes(const std::string& text, size_t i, size_t n, std::string* out) {
    // Without the cast to unsigned char, a byte such as 0x85 could be negative and print as
    // ffffff85.
    for (size_t k = 0; k < n; ++k)
        *out += Hex("\\x%02x", static_cast<unsigned char>(text[i + k]));
}

// The store the hints name; empty for none.
std::string gHintedStore;

bool HasUnshown(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const TextUnit unit = UnitAt(text, i);
        if (unit.kind != TextUnit::kShown)
            return true;
        i += unit.length;
    }
    return false;
}

} // namespace

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const TextUnit unit = UnitAt(text, i);
        // The named escapes come before the test of kind, as newline and tab are control
        // characters too and would end up as \x0a and \x09. Doubling the backslash keeps a literal
        // \n apart from a newline.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (unit.kind == TextUnit::kShown)
            out.append(text, i, unit.length);
        else
            HexBytes(text, i, unit.length, &out);
        i += unit.length;
    }
    return out;
}

std::string Displayed(const std::string& value) {
    if (value.empty())
        return "\"\"";
    // Escaped leaves double quotes alone, so this value would look just like an empty one.
    if (value == "\"\"")
        return "\\x22\\x22";
    return Escaped(value);
}

std::string ColonField(const std::string& text) {
    std::string out;
    for (char c : Escaped(text)) {
        if (c == ':')
            out += '\\';
        out += c;
    }
    return out;
}

std::string ShellWord(const std::string& text) {
    static const char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "0123456789_@%+=:,./-";
    // An empty text must not pass as plain, or the word would vanish from the command; it falls
    // through and becomes ''.
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string::npos)
        return text;
    if (!HasUnshown(text)) {
        std::string word = "'";
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        for (char c : text)
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return word + "'";
    }
    std::string word = "$'";
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const TextUnit unit = UnitAt(text, i);
        if (c == '\'' || c == '\\')
            word += std::string("\\") + c;
        else if (unit.kind != TextUnit::kShown)
            HexBytes(text, i, unit.length, &word);
        else
            word.append(text, i, unit.length);
        i += unit.length;
    }
    return word + "'";
}

std::string CommandLine(const std::string& command, const std::vector<std::string>& operands) {
    std::string line = "cmquery ";
    if (!gHintedStore.empty())
        line += "--store " + ShellWord(gHintedStore) + " ";
    line += command;
    for (const std::string& operand : operands)
        if (operand.size() > 1 && operand[0] == '-') {
            line += " --";
            break;
        }
    for (const std::string& operand : operands)
        line += " " + ShellWord(operand);
    return line;
}

// The old value is saved before the body overwrites it, so nested objects put back the outer store
// as they end.
HintedStore::HintedStore(const std::string& store) : before_(gHintedStore) {
    gHintedStore = store;
}

HintedStore::~HintedStore() {
    gHintedStore = before_;
}

} // namespace cmquery
