#include "store_text.h"

#include <devplatform/errors.h>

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

// The private-use characters (U+E000 to U+F8FF, such as the U+F000 that
// separates the strings of a multi-string) are invisible in an editor, so
// they are written as character references: three bytes EE xx xx, or EF
// 80..A3 xx.
bool IsPrivateUse(std::string_view text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if ((lead != 0xEE && lead != 0xEF) || at + 2 >= text.size())
        return false;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    return lead == 0xEE || second <= 0xA3;
}

void AppendPrivateUse(std::string* out, std::string_view text, size_t at) {
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned code =
        (static_cast<unsigned>(static_cast<unsigned char>(text[at]) & 0x0F) << 12) |
        (static_cast<unsigned>(static_cast<unsigned char>(text[at + 1]) & 0x3F) << 6) |
        (static_cast<unsigned>(static_cast<unsigned char>(text[at + 2]) & 0x3F));
    *out += "&#x";
    for (int shift = 12; shift >= 0; shift -= 4)
        *out += kHex[(code >> shift) & 0xF];
    *out += ';';
}

void AppendAttribute(std::string* out, const char* name, const std::string& value) {
    *out += ' ';
    *out += name;
    *out += "=\"";
    AppendEscaped(out, value);
    *out += '"';
}

void AppendAttributes(std::string* out, const AttributeList& attributes) {
    for (const Attribute& attribute : attributes)
        AppendAttribute(out, attribute.name.c_str(), attribute.value);
}

// A comment or a processing instruction, as it was read.
void AppendMarkup(std::string* out, const Setting& markup, size_t depth) {
    out->append(2 * depth, ' ');
    if (markup.kind == Setting::Kind::Comment) {
        *out += "<!--" + markup.value + "-->\n";
        return;
    }
    *out += "<?" + markup.key;
    if (!markup.value.empty())
        *out += " " + markup.value;
    *out += "?>\n";
}

// Writes the start of the element (all of it when it has no children).
// Returns whether it was left open.
bool AppendStart(std::string* out, const Setting& setting, size_t depth) {
    out->append(2 * depth, ' ');
    const bool parm = setting.kind == Setting::Kind::Parm;
    *out += parm ? "<parm" : "<characteristic";
    AppendAttribute(out, parm ? "name" : "type", setting.key);
    if (parm && setting.hasValue)
        AppendAttribute(out, "value", setting.value);
    AppendAttributes(out, setting.attributes);
    if (setting.children.empty()) {
        *out += "/>\n";
        return false;
    }
    *out += ">\n";
    return true;
}

void AppendEnd(std::string* out, const Setting& setting, size_t depth) {
    out->append(2 * depth, ' ');
    *out += setting.kind == Setting::Kind::Parm ? "</parm>\n" : "</characteristic>\n";
}

const size_t kPiece = 64 << 10;

// Without recursion: the store's depth is whatever its text made it. Each
// time the text grows past a piece it goes to write.
HRESULT AppendSettings(std::string* out, const std::vector<Setting>& top, const TextWriter& write) {
    struct Open {
        const std::vector<Setting>* list;
        size_t next;
    };
    std::vector<Open> open{{&top, 0}};
    while (!open.empty()) {
        if (out->size() >= kPiece) {
            HRESULT hr = write(*out);
            out->clear();
            if (FAILED(hr))
                return hr;
        }
        Open& current = open.back();
        if (current.next == current.list->size()) {
            open.pop_back();
            if (!open.empty())
                AppendEnd(out, (*open.back().list)[open.back().next - 1], open.size());
            continue;
        }
        const Setting& setting = (*current.list)[current.next++];
        const size_t depth = open.size();
        if (!HoldsSetting(setting))
            AppendMarkup(out, setting, depth);
        else if (AppendStart(out, setting, depth))
            open.push_back({&setting.children, 0});
    }
    return S_OK;
}

void AppendDocumentType(std::string* out, const DocumentType& doctype) {
    if (!doctype.present)
        return;
    *out += "<!DOCTYPE " + doctype.name;
    // A system literal may hold either quote, never both.
    const char quote = doctype.systemId.find('"') == std::string::npos ? '"' : '\'';
    if (!doctype.publicId.empty())
        *out += " PUBLIC \"" + doctype.publicId + "\" " + quote + doctype.systemId + quote;
    else if (!doctype.systemId.empty())
        *out += std::string(" SYSTEM ") + quote + doctype.systemId + quote;
    *out += ">\n";
}

void AppendMarkups(std::string* out, const std::vector<Setting>& markups) {
    for (const Setting& markup : markups)
        AppendMarkup(out, markup, 0);
}

} // namespace

// Plain runs are copied whole: the store is formatted at every change.
void AppendEscaped(std::string* out, std::string_view text) {
    size_t start = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char* reference = ReferenceFor(text[at]);
        // Most text is ASCII: only the two lead bytes of the range are looked into.
        const bool privateUse = !reference &&
                                (static_cast<unsigned char>(text[at]) & 0xFE) == 0xEE &&
                                IsPrivateUse(text, at);
        if (!reference && !privateUse)
            continue;
        out->append(text.substr(start, at - start));
        if (reference) {
            *out += reference;
            start = at + 1;
        } else {
            AppendPrivateUse(out, text, at);
            start = at + 3;
            at += 2;
        }
    }
    out->append(text.substr(start));
}

HRESULT FormatStoreText(const SettingsList& settings, const TextWriter& write) {
    std::string out;
    out.reserve(kPiece + (kPiece >> 2));
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    AppendDocumentType(&out, settings.doctype);
    AppendMarkups(&out, settings.prolog);
    out += "<wap-provisioningdoc";
    AppendAttributes(&out, settings.rootAttributes);
    out += ">\n";
    HRESULT hr = AppendSettings(&out, settings.items, write);
    if (FAILED(hr))
        return hr;
    out += "</wap-provisioningdoc>\n";
    AppendMarkups(&out, settings.epilog);
    return write(out);
}

std::string FormatStoreText(const SettingsList& settings) {
    std::string text;
    FormatStoreText(settings, [&text](std::string_view piece) -> HRESULT {
        text.append(piece);
        return S_OK;
    });
    return text;
}

} // namespace cfgmgr
} // namespace devplatform
