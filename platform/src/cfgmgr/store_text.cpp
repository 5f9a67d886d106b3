#include "store_text.h"

namespace devplatform {
namespace cfgmgr {

namespace {

// Null for a character written as it is.
const char* ReferenceFor(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    // Written as references: attribute normalisation would turn them into spaces.
    case '\t':
        return "&#9;";
    case '\n':
        return "&#10;";
    case '\r':
        return "&#13;";
    default:
        return nullptr;
    }
}

// Plain runs are copied whole: the store is formatted at every change.
void AppendEscaped(std::string* out, const std::string& text) {
    size_t start = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char* reference = ReferenceFor(text[at]);
        if (!reference)
            continue;
        out->append(text, start, at - start);
        *out += reference;
        start = at + 1;
    }
    out->append(text, start, std::string::npos);
}

void AppendSetting(std::string* out, const Setting& setting, size_t depth) {
    out->append(2 * depth, ' ');
    if (setting.kind == Setting::Kind::Parm) {
        *out += "<parm name=\"";
        AppendEscaped(out, setting.key);
        *out += "\"";
        if (setting.hasValue) {
            *out += " value=\"";
            AppendEscaped(out, setting.value);
            *out += "\"";
        }
        *out += "/>\n";
        return;
    }
    *out += "<characteristic type=\"";
    AppendEscaped(out, setting.key);
    if (setting.children.empty()) {
        *out += "\"/>\n";
        return;
    }
    *out += "\">\n";
    for (const Setting& child : setting.children)
        AppendSetting(out, child, depth + 1);
    out->append(2 * depth, ' ');
    *out += "</characteristic>\n";
}

} // namespace

std::string FormatStoreText(const SettingsList& settings) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wap-provisioningdoc>\n";
    for (const Setting& setting : settings)
        AppendSetting(&out, setting, 1);
    out += "</wap-provisioningdoc>\n";
    return out;
}

} // namespace cfgmgr
} // namespace devplatform
