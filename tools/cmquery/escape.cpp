#include "escape.h"

#include <cstdio>

namespace cmquery {

size_t ControlAt(const std::string& text, size_t i, unsigned* code) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned found = c;
    size_t length = 0;
    if (c < 0x20 || c == 0x7F) {
        length = 1;
    } else if (c == 0xC2 && i + 1 < text.size()) {
        found = static_cast<unsigned char>(text[i + 1]);
        length = found >= 0x80 && found <= 0x9F ? 2 : 0;
    }
    if (length != 0 && code != nullptr)
        *code = found;
    return length;
}

namespace {

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Appends "\xHH" for each of the n bytes at text[i]; returns n.
size_t HexBytes(const std::string& text, size_t i, size_t n, std::string* out) {
    for (size_t k = 0; k < n; ++k)
        *out += Hex("\\x%02x", static_cast<unsigned char>(text[i + k]));
    return n;
}

bool HasControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (ControlAt(text, i) != 0)
            return true;
    return false;
}

} // namespace

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const size_t control = ControlAt(text, i);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (control == 0)
            out += c;
        else
            i += HexBytes(text, i, control, &out) - 1;
    }
    return out;
}

std::string Displayed(const std::string& value) {
    if (value.empty())
        return "\"\"";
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
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string::npos)
        return text;
    if (!HasControl(text)) {
        std::string word = "'";
        for (char c : text)
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return word + "'";
    }
    std::string word = "$'";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const size_t control = ControlAt(text, i);
        if (c == '\'' || c == '\\')
            word += std::string("\\") + c;
        else if (control != 0)
            i += HexBytes(text, i, control, &word) - 1;
        else
            word += c;
    }
    return word + "'";
}

std::string CommandLine(const std::string& command, const std::vector<std::string>& operands) {
    std::string line = "cmquery " + command;
    for (const std::string& operand : operands)
        if (operand.size() > 1 && operand[0] == '-') {
            line += " --";
            break;
        }
    for (const std::string& operand : operands)
        line += " " + ShellWord(operand);
    return line;
}

} // namespace cmquery
