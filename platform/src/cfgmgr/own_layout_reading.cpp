// The store as the emulator writes it, read without libxml2: most of the
// time of an exchange on a large store went to libxml2 reading text that
// only the emulator ever wrote. Only that layout is taken, and strictly:
// exactly the declaration FormatStoreText writes, the root, characteristics
// and parms with their attributes, blanks and line ends between them.
// Whatever else the text holds (comments, a document type, other quoting or
// spacing, a character outside what the layout writes, anything refused or
// at a limit) gives false, and the text goes to the full reader, which
// decides and words the outcome as it always did.
#include "settings_limits.h"
#include "store_reading.h"
#include "vocabulary.h"

#include "../internal/utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace devplatform {
namespace cfgmgr {

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Longer attribute names, or more attributes, than the vocabulary's
// elements carry go to the full reader.
const size_t kMaxOwnNameBytes = 256;
const size_t kMaxOwnAttributes = 8;

// Bytes that stand for themselves in an attribute value of the layout:
// printable ASCII but the quote, the ampersand and '<'.
struct PlainBytes {
    bool of[256];
    constexpr PlainBytes() : of() {
        for (int c = 0x20; c < 0x7F; ++c)
            of[c] = c != '"' && c != '&' && c != '<';
    }
};
constexpr PlainBytes kPlain;

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameByte(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A row of the vocabulary with its names measured once: every element and
// attribute of a store is matched against them.
struct Row {
    explicit Row(const ElementRule& of)
        : rule(of), name(of.name), key(of.key ? of.key : ""), value(of.value ? of.value : "") {}
    const ElementRule& rule;
    std::string_view name, key, value;
};

class OwnLayoutReader {
public:
    OwnLayoutReader(std::string_view text, SettingsList* settings)
        : at_(text.data()), end_(text.data() + text.size()), settings_(settings),
          document_(kDocumentRule), characteristic_(kCharacteristicRule), parm_(kParmRule) {}

    bool Read() {
        if (!Take(kDeclaration))
            return false;
        SkipBlanks();
        if (!Take("<") || !Take(document_.name))
            return false;
        Setting root;
        bool closed = false;
        if (!ReadAttributes(document_, &root, &closed) || closed)
            return false;
        settings_->rootAttributes = std::move(root.attributes);
        for (;;) {
            SkipBlanks();
            if (Take("</")) {
                // The root's end once no characteristic is open.
                const bool root = open_.empty();
                if (!Take(root ? document_.name : characteristic_.name) || !Take(">"))
                    return false;
                Close();
                if (root)
                    return AtEndOfText();
            } else if (!Take("<") || !ReadElement()) {
                return false;
            }
        }
    }

private:
    bool Take(std::string_view literal) {
        if (static_cast<size_t>(end_ - at_) < literal.size() ||
            std::memcmp(at_, literal.data(), literal.size()) != 0)
            return false;
        at_ += literal.size();
        return true;
    }

    void SkipBlanks() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n'))
            ++at_;
    }

    bool AtEndOfText() {
        SkipBlanks();
        return at_ == end_;
    }

    // The innermost open element (the root once no characteristic is open)
    // takes the children read for it.
    void Close() {
        if (open_.empty()) {
            children_.MoveInto(0, &settings_->items);
            return;
        }
        children_.MoveInto(open_.size(), &open_.back()->children);
        open_.pop_back();
    }

    // A characteristic or a parm, after its "<".
    bool ReadElement() {
        const Row* row = Take(characteristic_.name) ? &characteristic_
                         : Take(parm_.name)         ? &parm_
                                                    : nullptr;
        const unsigned place = open_.empty() ? kTopLevel : kNested;
        if (!row || !(row->rule.inStore & place) || open_.size() + 1 > kMaxNesting)
            return false;
        Setting& setting = children_.At(open_.size()).emplace_back();
        setting.kind = row == &parm_ ? Setting::Kind::Parm : Setting::Kind::Characteristic;
        bool closed = false;
        if (!ReadAttributes(*row, &setting, &closed))
            return false;
        if (closed)
            return true;
        if (!row->rule.holdsElements)
            return false;
        open_.push_back(&setting);
        return true;
    }

    // The attributes after an element's name, up to "/>" (closed) or ">",
    // sorted as the row says: key, value, and the rest in order. An element
    // of a row with a key must have it.
    bool ReadAttributes(const Row& row, Setting* setting, bool* closed) {
        bool hasKey = false;
        // XML refuses an attribute given twice, so the full reader says so.
        std::string_view seen[kMaxOwnAttributes];
        for (size_t count = 0;; ++count) {
            *closed = Take("/>");
            if (*closed || Take(">"))
                return hasKey || !row.rule.key;
            const char* name = at_ + 1;
            if (count == kMaxOwnAttributes || !Take(" ") || !ReadName() || !Take("=\""))
                return false;
            seen[count] = std::string_view(name, static_cast<size_t>(at_ - 2 - name));
            for (size_t i = 0; i < count; ++i)
                if (seen[i] == seen[count])
                    return false;
            std::string_view text;
            if (!ReadValue(&text))
                return false;
            SettingText* target = nullptr;
            if (row.rule.key && seen[count] == row.key) {
                hasKey = true;
                target = &setting->key;
            } else if (row.rule.value && seen[count] == row.value) {
                setting->hasValue = true;
                target = &setting->value;
            }
            if (target)
                *target = shared_.Make(text);
            else
                setting->attributes.push_back({std::string(seen[count]), std::string(text)});
        }
    }

    // A name of letters, digits, '_', '-' and '.'; none starting with
    // "xml", which XML keeps for itself (namespace declarations among them).
    bool ReadName() {
        const char* start = at_;
        if (at_ == end_ || !IsNameStart(*at_))
            return false;
        while (at_ < end_ && IsNameByte(*at_))
            ++at_;
        const size_t length = static_cast<size_t>(at_ - start);
        const bool reserved = length >= 3 && (start[0] | 0x20) == 'x' && (start[1] | 0x20) == 'm' &&
                              (start[2] | 0x20) == 'l';
        return !reserved && length <= kMaxOwnNameBytes;
    }

    // A value after its opening quote, through its closing one: a plain run
    // is seen where it stands, references and UTF-8 are decoded one by one.
    bool ReadValue(std::string_view* value) {
        const char* start = at_;
        while (at_ < end_ && kPlain.of[static_cast<unsigned char>(*at_)])
            ++at_;
        const bool plain = at_ < end_ && *at_ == '"';
        if (!plain)
            decoded_.assign(start, at_);
        while (at_ < end_ && *at_ != '"') {
            const unsigned char c = static_cast<unsigned char>(*at_);
            if (kPlain.of[c])
                decoded_.push_back(*at_++);
            else if (c == '&' ? !ReadReference(&decoded_) : !ReadUtf8(&decoded_))
                return false;
            if (static_cast<size_t>(at_ - start) > kMaxTextBytes)
                return false;
        }
        if (static_cast<size_t>(at_ - start) > kMaxTextBytes)
            return false;
        *value = plain ? std::string_view(start, static_cast<size_t>(at_ - start))
                       : std::string_view(decoded_);
        return Take("\"");
    }

    bool ReadReference(std::string* value) {
        static const struct {
            const char* name;
            char stands;
        } kPredefined[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& entity : kPredefined)
            if (Take(entity.name)) {
                value->push_back(entity.stands);
                return true;
            }
        if (!Take("&#"))
            return false;
        const bool hex = Take("x");
        uint32_t code = 0;
        int digits = 0;
        for (; at_ < end_ && *at_ != ';'; ++at_, ++digits) {
            const char c = *at_;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return false;
            // More digits than any character needs go to the full reader.
            if (digits == 7)
                return false;
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        }
        if (digits == 0 || !Take(";") || !internal::IsXmlChar(code))
            return false;
        internal::AppendUtf8(code, value);
        return true;
    }

    // One character of two to four bytes, well formed and one XML allows.
    bool ReadUtf8(std::string* value) {
        uint32_t code = 0;
        const size_t bytes = internal::DecodeUtf8(at_, static_cast<size_t>(end_ - at_), &code);
        if (bytes < 2 || !internal::IsXmlChar(code))
            return false;
        value->append(at_, bytes);
        at_ += bytes;
        return true;
    }

    const char* at_;
    const char* const end_;
    SettingsList* settings_;
    const Row document_, characteristic_, parm_;
    // The open characteristics below the root, and for the root and each of
    // them the children read so far.
    std::vector<Setting*> open_;
    ChildLists children_;
    // A value with references or UTF-8 in it, as decoded.
    std::string decoded_;
    SharedTexts shared_;
};

// Whether markup other than elements follows the declaration: comments,
// instructions and document types are kept by hand-edited stores, and such
// a store goes to the full reader before any work is done twice.
bool HoldsOtherMarkup(std::string_view text) {
    // The marks are rare in values: each is found with one scan.
    const size_t start = std::min(text.size(), sizeof kDeclaration - 1);
    for (char mark : {'!', '?'})
        for (size_t at = text.find(mark, start); at != std::string_view::npos;
             at = text.find(mark, at + 1))
            if (text[at - 1] == '<')
                return true;
    return false;
}

} // namespace

bool ReadOwnStoreLayout(std::string_view text, SettingsList* settings) {
    *settings = SettingsList();
    if (HoldsOtherMarkup(text))
        return false;
    bool read = false;
    try {
        read = OwnLayoutReader(text, settings).Read();
    } catch (const std::bad_alloc&) {
        *settings = SettingsList();
        throw;
    }
    if (!read)
        *settings = SettingsList();
    return read;
}

} // namespace cfgmgr
} // namespace devplatform
