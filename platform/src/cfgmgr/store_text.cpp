#include "store_text.h"

namespace devplatform {
namespace cfgmgr {

namespace {

void AppendEscaped(std::string* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&':
            *out += "&amp;";
            break;
        case '<':
            *out += "&lt;";
            break;
        case '>':
            *out += "&gt;";
            break;
        case '"':
            *out += "&quot;";
            break;
        // Written as references: attribute normalisation would turn them into spaces.
        case '\t':
            *out += "&#9;";
            break;
        case '\n':
            *out += "&#10;";
            break;
        case '\r':
            *out += "&#13;";
            break;
        default:
            *out += c;
        }
    }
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
