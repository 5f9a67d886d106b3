#include "store_text.h"

#include "../internal/utf.h"

#include <devplatform/errors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace devplatform {
namespace cfgmgr {

namespace {

// What a byte of text needs on the way out: nothing, a reference of its
// own, or a look at the bytes after it (the lead bytes of U+E000 to U+F8FF).
enum ByteClass : unsigned char { kPlain, kReference, kMaybePrivateUse };

struct ByteClasses {
    ByteClass of[256];
    constexpr ByteClasses() : of() {
        for (unsigned char c : {'&', '<', '>', '"', '\t', '\n', '\r'})
            of[c] = kReference;
        of[0xEE] = of[0xEF] = kMaybePrivateUse;
    }
};
constexpr ByteClasses kClasses;

std::string_view ReferenceFor(char c) {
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
        return std::string_view();
    }
}

// The private-use characters (U+E000 to U+F8FF, such as the U+F000 that
// separates the strings of a multi-string) are invisible in an editor, so
// they are written as character references. The one at text[at], or 0.
uint32_t PrivateUseAt(std::string_view text, size_t at) {
    uint32_t code = 0;
    const size_t bytes = internal::DecodeUtf8(text.data() + at, text.size() - at, &code);
    return bytes == 3 && code >= 0xE000 && code <= 0xF8FF ? code : 0;
}

// "&#xE000;" for a private-use character.
std::string_view PrivateUseReference(uint32_t code, char (&reference)[9]) {
    static const char kHex[] = "0123456789ABCDEF";
    reference[0] = '&';
    reference[1] = '#';
    reference[2] = 'x';
    for (int digit = 0; digit < 4; ++digit)
        reference[3 + digit] = kHex[(code >> (12 - 4 * digit)) & 0xF];
    reference[7] = ';';
    return std::string_view(reference, 8);
}

// Plain runs are copied whole: the store is formatted at every change.
// Out is anything with append(const char*, size_t).
template <class Out> void Escape(Out* out, std::string_view text) {
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = begin + text.size();
    const unsigned char* start = begin;
    for (const unsigned char* at = begin;; ++at) {
        while (at < end && kClasses.of[*at] == kPlain)
            ++at;
        if (at == end)
            break;
        const size_t offset = static_cast<size_t>(at - begin);
        const ByteClass kind = kClasses.of[*at];
        const uint32_t privateUse = kind == kMaybePrivateUse ? PrivateUseAt(text, offset) : 0;
        if (kind == kMaybePrivateUse && privateUse == 0)
            continue;
        out->append(reinterpret_cast<const char*>(start), static_cast<size_t>(at - start));
        char buffer[9];
        const std::string_view reference = kind == kReference
                                               ? ReferenceFor(static_cast<char>(*at))
                                               : PrivateUseReference(privateUse, buffer);
        out->append(reference.data(), reference.size());
        if (kind == kMaybePrivateUse)
            at += 2;
        start = at + 1;
    }
    out->append(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
}

const size_t kPiece = 256 << 10;

// The text in pieces of kPiece bytes, formatted straight into one buffer
// and handed to write each time it fills. After the first failure of
// write nothing more is written.
class PieceWriter {
public:
    explicit PieceWriter(const TextWriter& write) : write_(write), buffer_(new char[kPiece]) {}

    void append(const char* text, size_t length) {
        while (length > kPiece - used_) {
            const size_t part = kPiece - used_;
            std::memcpy(buffer_.get() + used_, text, part);
            used_ = kPiece;
            Flush();
            text += part;
            length -= part;
        }
        std::memcpy(buffer_.get() + used_, text, length);
        used_ += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    // Escaped as Escape does; a plain start is copied as it is scanned.
    void AppendEscaped(std::string_view text) {
        if (text.size() <= kPiece - used_) {
            const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text.data());
            const unsigned char* at = begin;
            const unsigned char* const end = begin + text.size();
            char* out = buffer_.get() + used_;
            while (at < end && kClasses.of[*at] == kPlain)
                *out++ = static_cast<char>(*at++);
            used_ += static_cast<size_t>(at - begin);
            text.remove_prefix(static_cast<size_t>(at - begin));
            if (text.empty())
                return;
        }
        Escape(this, text);
    }
    void Indent(size_t depth) {
        static const char kSpaces[] = "                                ";
        for (size_t left = 2 * depth; left > 0;) {
            const size_t part = std::min(left, sizeof kSpaces - 1);
            append(kSpaces, part);
            left -= part;
        }
    }

    bool failed() const { return FAILED(hr_); }
    HRESULT Finish() {
        Flush();
        return hr_;
    }

private:
    void Flush() {
        if (SUCCEEDED(hr_) && used_ > 0)
            hr_ = write_(std::string_view(buffer_.get(), used_));
        used_ = 0;
    }

    const TextWriter& write_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    HRESULT hr_ = S_OK;
};

// An attribute whose start, up to its opening quote, is given.
void AppendAttribute(PieceWriter* out, std::string_view start, std::string_view value) {
    out->append(start);
    out->AppendEscaped(value);
    out->append("\"");
}

void AppendAttributes(PieceWriter* out, const AttributeList& attributes) {
    for (const Attribute& attribute : attributes) {
        out->append(" ");
        out->append(attribute.name);
        AppendAttribute(out, "=\"", attribute.value);
    }
}

// A comment or a processing instruction, as it was read.
void AppendMarkup(PieceWriter* out, const Setting& markup, size_t depth) {
    out->Indent(depth);
    if (markup.kind == Setting::Kind::Comment) {
        out->append("<!--");
        out->append(markup.value);
        out->append("-->\n");
        return;
    }
    out->append("<?");
    out->append(markup.key);
    if (!markup.value.empty()) {
        out->append(" ");
        out->append(markup.value);
    }
    out->append("?>\n");
}

// Writes the start of the element (all of it when it has no children).
// Returns whether it was left open.
bool AppendStart(PieceWriter* out, const Setting& setting, size_t depth) {
    out->Indent(depth);
    const bool parm = setting.kind == Setting::Kind::Parm;
    out->append(parm ? std::string_view("<parm") : std::string_view("<characteristic"));
    AppendAttribute(out, parm ? std::string_view(" name=\"") : std::string_view(" type=\""),
                    setting.key);
    if (parm && setting.hasValue)
        AppendAttribute(out, " value=\"", setting.value);
    AppendAttributes(out, setting.attributes);
    if (setting.children.empty()) {
        out->append("/>\n");
        return false;
    }
    out->append(">\n");
    return true;
}

void AppendEnd(PieceWriter* out, const Setting& setting, size_t depth) {
    out->Indent(depth);
    out->append(setting.kind == Setting::Kind::Parm ? std::string_view("</parm>\n")
                                                    : std::string_view("</characteristic>\n"));
}

// Without recursion: the store's depth is whatever its text made it.
void AppendSettings(PieceWriter* out, const std::vector<Setting>& top) {
    struct Open {
        const std::vector<Setting>* list;
        size_t next;
    };
    std::vector<Open> open{{&top, 0}};
    while (!open.empty() && !out->failed()) {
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
            open.push_back({&setting.children.list(), 0});
    }
}

void AppendDocumentType(PieceWriter* out, const DocumentType& doctype) {
    if (!doctype.present)
        return;
    out->append("<!DOCTYPE ");
    out->append(doctype.name);
    // A system literal may hold either quote, never both.
    const std::string_view quote = doctype.systemId.find('"') == std::string::npos ? "\"" : "'";
    const bool hasPublic = !doctype.publicId.empty();
    if (hasPublic) {
        out->append(" PUBLIC \"");
        out->append(doctype.publicId);
        out->append("\" ");
    }
    if (hasPublic || !doctype.systemId.empty()) {
        out->append(hasPublic ? "" : " SYSTEM ");
        out->append(quote);
        out->append(doctype.systemId);
        out->append(quote);
    }
    out->append(">\n");
}

void AppendMarkups(PieceWriter* out, const std::vector<Setting>& markups) {
    for (const Setting& markup : markups)
        AppendMarkup(out, markup, 0);
}

} // namespace

void AppendEscaped(std::string* out, std::string_view text) {
    Escape(out, text);
}

HRESULT FormatStoreText(const SettingsList& settings, const TextWriter& write) {
    PieceWriter out(write);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    AppendDocumentType(&out, settings.doctype);
    AppendMarkups(&out, settings.prolog);
    out.append("<wap-provisioningdoc");
    AppendAttributes(&out, settings.rootAttributes);
    out.append(">\n");
    AppendSettings(&out, settings.items);
    out.append("</wap-provisioningdoc>\n");
    AppendMarkups(&out, settings.epilog);
    return out.Finish();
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
