// Just enough JSON for the tool's machine-readable output: values are built
// as text, innermost first.
#ifndef CMQUERY_JSON_H
#define CMQUERY_JSON_H

#include <string>
#include <utility>
#include <vector>

namespace cmquery {

// A JSON string; every control character (C0, DEL, C1) as \u00XX, so the
// text is safe on a terminal too.
std::string JsonString(const std::string& text);

// Members and items are JSON text already.
std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members);
std::string JsonArray(const std::vector<std::string>& items);

// Each text a JSON string.
std::vector<std::string> JsonStrings(const std::vector<std::string>& texts);

inline std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

} // namespace cmquery

#endif
