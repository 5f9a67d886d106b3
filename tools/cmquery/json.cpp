/*
 * Writes JSON as plain string concatenation. Raw text must go through JsonString or JsonStrings
 * once before it is used as a value, because JsonObject and JsonArray insert values unchanged and
 * check nothing.
 */
#include "json.h"

#include "escape.h"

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
        const char c = text[i];
        const TextUnit unit = UnitAt(text, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (unit.kind == TextUnit::kControl) {
            AppendEscape(unit.code, &out);
        } else if (unit.kind == TextUnit::kStray) {
            // JSON text is Unicode: a byte that is none stands as U+FFFD.
            AppendEscape(0xFFFD, &out);
        } else {
            out.append(text, i, unit.length);
        }
        // The loop adds the last step itself: a unit of 3 bytes at index 4 moves i to 6, and ++i
        // then to 7.
        i += unit.length - 1;
    }
    return out + "\"";
}

std::vector<std::string> JsonStrings(const std::vector<std::string>& texts) {
    std::vector<std::string> strings;
    for (const std::string& text : texts)
        strings.push_back(JsonString(text));
    return strings;
}

// Only the keys are quoted here: the member {"a", "1"} gives {"a": 1}, a number. An empty list
// gives {}.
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
