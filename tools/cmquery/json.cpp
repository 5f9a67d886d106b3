#include "json.h"

#include <cstdio>

namespace cmquery {

namespace {

void AppendEscape(unsigned code, std::string* out) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", code);
    *out += text;
}

} // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next =
            i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(c, &out);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            AppendEscape(next, &out);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::vector<std::string> JsonStrings(const std::vector<std::string>& texts) {
    std::vector<std::string> strings;
    for (const std::string& text : texts)
        strings.push_back(JsonString(text));
    return strings;
}

std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i)
        out += (i == 0 ? "" : ", ") + JsonString(members[i].first) + ": " + members[i].second;
    return out + "}";
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : ", ") + items[i];
    return out + "]";
}

} // namespace cmquery
