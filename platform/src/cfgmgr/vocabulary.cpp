/*
 * Holds the table of provisioning elements and words the refusals that quote document text.
 * RuleFor finds an element's row by a linear search, and callers keep pointers into the constant
 * table. The refusal builders put a fixed phrase around names passed through Quoted, while `where`
 * and `of` go in unchanged, so the caller must have made them fit to show. Quoted and Shortened
 * share one path: AppendShortened cuts the text, then AppendEscaped escapes what is left.
 */
#include "vocabulary.h"

#include "settings_limits.h"

#include <cstdio>
#include <cstring>

namespace devplatform {
namespace cfgmgr {

namespace {

const unsigned kAnywhere = kTopLevel | kNested;

// A place mask of 0 means nowhere: the query rows may stand in a request but not in the store, and
// the Answer rows in neither. The first three rows are also bound by index below, so they must
// keep their positions.
const ElementRule kRules[] = {
    {"wap-provisioningdoc", nullptr, nullptr, kAsRoot, kAsRoot, true, Action::Document, nullptr,
     nullptr},
    {"characteristic", "type", nullptr, kAnywhere, kAnywhere, true, Action::Group, nullptr,
     "characteristic-error"},
    {"parm", "name", "value", kNested, kNested, false, Action::SetParm, nullptr, "parm-error"},
    {"characteristic-query", "type", nullptr, kAnywhere, 0, false, Action::QueryGroup,
     "nocharacteristic", "characteristic-query-error"},
    {"parm-query", "name", nullptr, kNested, 0, false, Action::QueryParm, "noparm",
     "parm-query-error"},
    {"nocharacteristic", "type", nullptr, kAnywhere, 0, false, Action::RemoveGroup, nullptr,
     "nocharacteristic-error"},
    {"noparm", "name", nullptr, kNested, 0, false, Action::RemoveParm, nullptr, "noparm-error"},
    {"characteristic-error", "type", nullptr, 0, 0, true, Action::Answer, nullptr, nullptr},
    {"parm-error", "name", "value", 0, 0, false, Action::Answer, nullptr, nullptr},
    {"characteristic-query-error", "type", nullptr, 0, 0, false, Action::Answer, nullptr, nullptr},
    {"parm-query-error", "name", nullptr, 0, 0, false, Action::Answer, nullptr, nullptr},
    {"nocharacteristic-error", "type", nullptr, 0, 0, false, Action::Answer, nullptr, nullptr},
    {"noparm-error", "name", nullptr, 0, 0, false, Action::Answer, nullptr, nullptr},
};

// Enough to recognise a name or a value; a refusal is no place for a whole one.
const size_t kShownLength = 80;

} // namespace

const ElementRule& kDocumentRule = kRules[0];
const ElementRule& kCharacteristicRule = kRules[1];
const ElementRule& kParmRule = kRules[2];

// The name must not be null, since its first byte is read at once. An empty name matches no row.
const ElementRule* RuleFor(const char* name) {
    // Every element of a submission is looked up: the first letter settles
    // most rules without a call.
    for (const ElementRule& rule : kRules)
        if (rule.name[0] == name[0] && std::strcmp(rule.name, name) == 0)
            return &rule;
    return nullptr;
}

namespace {

// A control character shows as its code point: C0 and DEL are one byte of
// UTF-8, the C1 controls (U+0080 to U+009F, CSI among them) two.
void AppendEscaped(std::string* out, std::string_view text, bool quoted) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Through unsigned char, because a plain char may be signed and bytes from 0x80 up would
        // then fail the range tests.
        unsigned c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        // After a 0xC2 lead, the second byte equals the code point: C2 9B is U+009B and shows as
        // \x9B. The increment consumes the pair.
        if (c1)
            c = static_cast<unsigned char>(text[++i]);
        if (c1 || c < 0x20 || c == 0x7F) {
            // Backslash, x, two hex digits and the terminator: c is at most 0x9F here.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            *out += escaped;
            continue;
        }
        if (c == '\\' || (quoted && c == '"'))
            *out += '\\';
        *out += text[i];
    }
}

void AppendShortened(std::string* out, std::string_view text, bool quoted) {
    size_t length = text.size();
    // The limit counts bytes before escaping, so 80 control characters still give 320 bytes of
    // output. text[length] is the first byte dropped: if a three-byte character starts at byte 79,
    // the cut moves from 80 back to 79.
    if (length > kShownLength) {
        length = kShownLength;
        // Never cut inside a UTF-8 sequence.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    AppendEscaped(out, text.substr(0, length), quoted);
    if (length < text.size())
        *out += "...";
}

} // namespace

std::string NotAllowedIn(std::string_view element, const std::string& where) {
    return "element " + Quoted(element) + " is not allowed in " + where;
}

// The rule must have a key, which the root's row lacks.
std::string WithoutKeyIn(const ElementRule& rule, const std::string& where) {
    return std::string("a ") + rule.name + " without " + Quoted(rule.key) + " in " + where;
}

std::string UnwantedContent(const ElementRule& rule, const std::string& where) {
    return where + (rule.holdsElements ? " holds text" : " has content");
}

std::string ElementInANamespace(std::string_view element) {
    return "element " + Quoted(element) + " is in a namespace";
}

std::string AttributeRefusal(std::string_view attribute, const std::string& of,
                             AttributeFault fault) {
    std::string refusal = "attribute " + Quoted(attribute) + " of " + of;
    switch (fault) {
    case AttributeFault::InANamespace:
        return refusal + " is in a namespace";
    case AttributeFault::NameTooLong:
        return refusal + " has a name longer than " + std::to_string(kMaxAttributeNameBytes) +
               " bytes";
    case AttributeFault::TextTooLong:
        return refusal + " is longer than " + std::to_string(kMaxTextBytes) + " bytes";
    }
    // Reached only by a value outside the enumerators.
    return refusal;
}

std::string Shortened(std::string_view text) {
    std::string out;
    AppendShortened(&out, text, false);
    return out;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    AppendShortened(&out, text, true);
    out += '"';
    return out;
}

} // namespace cfgmgr
} // namespace devplatform
