/*
 * Generates the benchmark's XML texts from nothing but an entry count, so equal counts give equal
 * bytes. StoreText and AnswerText share one builder, which switches indentation, line ends and the
 * password's form on a single flag; that keeps the two in step when a parm is added or changed.
 * The two converters at the end carry text between UTF-8 and 16-bit units for comparisons.
 */
#include "workload.h"

#include <cstdio>

namespace bench {

namespace {

// The value is an owned string because some values are composed from the entry's number.
struct Parm {
    const char* name;
    std::string value;
};

// Names and values are written without XML escaping, so they must hold no quote, ampersand or
// less-than sign. An empty indent also drops the line ends, which puts all the parms on one line.
void AppendParms(std::string* out, const Parm* parms, int count, const char* indent) {
    for (int i = 0; i < count; ++i) {
        *out += indent;
        *out += "<parm name=\"";
        *out += parms[i].name;
        *out += "\" value=\"";
        *out += parms[i].value;
        *out += "\"/>";
        if (*indent != 0)
            *out += '\n';
    }
}

// One entry; indented when pretty (store form), masked password otherwise.
void AppendEntry(std::string* out, int index, bool store) {
    const std::string id = std::to_string(index);
    const Parm entry[] = {{"DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}"},
                          {"UserName", "user" + id},
                          {"Password", store ? "secret-" + id : "********"},
                          {"Domain", ""},
                          {"Enabled", "1"}};
    const Parm cellular[] = {{"BearerInfoValid", "1"},
                             {"GPRSInfoValid", "1"},
                             {"GPRSInfoProtocolType", "2"},
                             {"GPRSInfoL2ProtocolType", "PPP"},
                             {"GPRSInfoAccessPointName", "apn" + id + ".example.com"},
                             {"GPRSInfoAddress", ""}};
    const char* nl = store ? "\n" : "";
    *out += store ? "    " : "";
    *out += "<characteristic type=\"" + EntryName(index) + "\">" + nl;
    // The counts 5 and 6 passed for the two tables must follow their lengths.
    AppendParms(out, entry, 5, store ? "      " : "");
    *out += store ? "      " : "";
    *out += std::string("<characteristic type=\"DevSpecificCellular\">") + nl;
    AppendParms(out, cellular, 6, store ? "        " : "");
    *out += store ? "      </characteristic>\n    </characteristic>\n"
                  : "</characteristic></characteristic>";
}

std::string Collection(int n, bool store) {
    std::string out = store ? "  <characteristic type=\"CM_GPRSEntries\">\n"
                            : "<characteristic type=\"CM_GPRSEntries\">";
    // With n = 0 the loop adds nothing and the collection is an empty element.
    for (int i = 0; i < n; ++i)
        AppendEntry(&out, i, store);
    out += store ? "  </characteristic>\n" : "</characteristic>";
    return out;
}

} // namespace

const char kQueryRequest[] = "<wap-provisioningdoc><characteristic-query type=\"CM_GPRSEntries\" "
                             "recursive=\"true\" /></wap-provisioningdoc>";

std::string EntryName(int index) {
    // The prefix takes 6 characters, the widest int 11 and the terminator 1, so 18 of the 32 bytes
    // are enough.
    char name[32];
    std::snprintf(name, sizeof name, "Entry %05d", index);
    return name;
}

std::string StoreText(int n) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wap-provisioningdoc>\n" +
           Collection(n, true) + "</wap-provisioningdoc>\n";
}

std::string AnswerText(int n) {
    return "<wap-provisioningdoc>" + Collection(n, false) + "</wap-provisioningdoc>";
}

// The value goes in unescaped. For n = 10 the entry named is "Entry 00005".
std::string OneChangeSubmission(int n, const std::string& value) {
    return "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic "
           "type=\"" +
           EntryName(MiddleEntry(n)) + "\"><parm name=\"UserName\" value=\"" + value +
           "\"/></characteristic></characteristic></wap-provisioningdoc>";
}

std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many continuation bytes follow: 0xE2 is below 0xF0, so two.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The shift leaves the lead byte's payload bits: masks 0x1F, 0x0F and 0x07 for one, two
        // and three extra bytes. E2 82 AC starts as 2, then becomes 0x82 and 0x20AC. A sequence
        // cut off by the end of the text stops early.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            // For 0x1F600 the offset is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten
            // bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate also consumes the next unit, hence the ++i: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. One at the very end has no partner and is written as three
        // bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // 0x20AC splits into 2, 0x02 and 0x2C, written as E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace bench
