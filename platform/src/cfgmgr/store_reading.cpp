// Reads the store's text into settings: the store's own layout by its own
// reader, any other text straight through libxml2's SAX2 callbacks, so that
// no tree is built only to be walked and freed at every exchange. The
// document-type callbacks stay libxml2's own, so that documents with a DTD
// parse (and fail) exactly as a tree parse would.
#include "settings_limits.h"
#include "store_reading.h"
#include "store_text.h"
#include "vocabulary.h"

#include "../internal/xml_memory.h"

#include <devplatform/errors.h>
#include <devplatform/xml_holders.h>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>

namespace devplatform {
namespace cfgmgr {

namespace {

// The layout's white space between elements comes through here.
bool IsBlank(const xmlChar* ch, int len) {
    const uint64_t kBlanks = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\r');
    for (int i = 0; i < len; ++i)
        if (ch[i] > ' ' || !((kBlanks >> ch[i]) & 1))
            return false;
    return true;
}

// Without entity substitution the parser hands an ampersand in an attribute
// as "&#38;", for the tree builder to decode; other references are already
// decoded (a declared entity needs a DTD, and a store with one is refused).
void AssignAttributeValue(const xmlChar* begin, const xmlChar* end, std::string* value) {
    static const char kAmpersand[] = "&#38;";
    const size_t kLength = sizeof kAmpersand - 1;
    const char* p = reinterpret_cast<const char*>(begin);
    const char* const stop = reinterpret_cast<const char*>(end);
    const char* amp = static_cast<const char*>(std::memchr(p, '&', stop - p));
    // Most values hold no ampersand: one copy, into room the value may
    // already have.
    value->assign(p, amp ? amp : stop);
    while (amp) {
        const bool encoded = static_cast<size_t>(stop - amp) >= kLength &&
                             std::memcmp(amp, kAmpersand, kLength) == 0;
        value->push_back('&');
        p = amp + (encoded ? kLength : 1);
        amp = static_cast<const char*>(std::memchr(p, '&', stop - p));
        value->append(p, static_cast<size_t>((amp ? amp : stop) - p));
    }
}

class StoreReader {
public:
    explicit StoreReader(SettingsList* settings) : settings_(settings) {}

    static void Install(xmlSAXHandler* sax) {
        xmlSAXVersion(sax, 2);
        sax->startElementNs = &StoreReader::OnStart;
        sax->endElementNs = &StoreReader::OnEnd;
        sax->characters = &StoreReader::OnText;
        sax->ignorableWhitespace = &StoreReader::OnText;
        sax->cdataBlock = &StoreReader::OnContent;
        sax->reference = &StoreReader::OnReference;
        sax->comment = &StoreReader::OnComment;
        sax->processingInstruction = &StoreReader::OnInstruction;
        sax->internalSubset = &StoreReader::OnInternalSubset;
    }

    bool outOfMemory() const { return outOfMemory_; }
    // The first thing outside the vocabulary, in document order; empty if none.
    const std::string& refusal() const { return refusal_; }
    // Whether a comment stood inside the document type declaration.
    bool subsetHasContent() const { return subsetHasContent_; }

private:
    struct OpenElement {
        const ElementRule* rule;
        Setting* setting; // null for the root
    };

    static StoreReader& Of(void* ctx) {
        return *static_cast<StoreReader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }

    // Runs a callback's work; a failed allocation stops the parse, since an
    // exception must not cross libxml2's frames.
    template <class F> static void Guarded(void* ctx, F work) {
        StoreReader& reader = Of(ctx);
        if (reader.stopped_)
            return;
        try {
            work(reader);
        } catch (const std::bad_alloc&) {
            reader.outOfMemory_ = true;
            reader.stopped_ = true;
            xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        }
    }

    static void OnStart(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                        const xmlChar* uri, int namespaceCount, const xmlChar**, int attributeCount,
                        int, const xmlChar** attributes) {
        Guarded(ctx, [&](StoreReader& reader) {
            reader.line_ = xmlSAX2GetLineNumber(ctx);
            reader.Start(localname, prefix, uri, namespaceCount, attributeCount, attributes);
        });
    }
    static void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        Guarded(ctx, [](StoreReader& reader) { reader.End(); });
    }
    static void OnText(void* ctx, const xmlChar* ch, int len) {
        if (!IsBlank(ch, len))
            OnContent(ctx, ch, len);
    }
    static void OnContent(void* ctx, const xmlChar*, int) {
        Guarded(ctx, [ctx](StoreReader& reader) {
            reader.line_ = xmlSAX2GetLineNumber(ctx);
            reader.Content();
        });
    }
    // Declared entities are refused with the document type: this one is
    // declared nowhere, and its text would be lost, in an attribute (the
    // root's among them) as between elements.
    static void OnReference(void* ctx, const xmlChar* name) {
        Guarded(ctx, [ctx, name](StoreReader& reader) {
            reader.line_ = xmlSAX2GetLineNumber(ctx);
            reader.Refuse("it refers to the undeclared entity " +
                          Quoted(reinterpret_cast<const char*>(name)));
        });
    }
    static void OnComment(void* ctx, const xmlChar* text) {
        OnMarkup(ctx, Setting::Kind::Comment, nullptr, text);
    }
    static void OnInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
        OnMarkup(ctx, Setting::Kind::Instruction, target, data);
    }
    static void OnMarkup(void* ctx, Setting::Kind kind, const xmlChar* key, const xmlChar* value) {
        if (static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0) {
            Of(ctx).subsetHasContent_ = true;
            return;
        }
        Guarded(ctx, [&](StoreReader& reader) { reader.Markup(kind, key, value); });
    }
    static void OnInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId,
                                 const xmlChar* systemId) {
        Guarded(ctx, [&](StoreReader& reader) {
            DocumentType& doctype = reader.settings_->doctype;
            doctype.present = true;
            doctype.name = Text(name);
            doctype.publicId = Text(externalId);
            doctype.systemId = Text(systemId);
        });
        // libxml2 keeps the declaration, so that what it declares is seen once parsed.
        xmlSAX2InternalSubset(ctx, name, externalId, systemId);
    }

    static std::string Text(const xmlChar* text) {
        return text ? reinterpret_cast<const char*>(text) : std::string();
    }

    // A name as the tree would hold it: prefixed when it has a prefix.
    static std::string QualifiedName(const xmlChar* localname, const xmlChar* prefix) {
        std::string name = reinterpret_cast<const char*>(localname);
        if (prefix)
            name = reinterpret_cast<const char*>(prefix) + (":" + name);
        return name;
    }

    // libxml2 hands a name it cannot split at its colon ("p:2") whole and
    // without a prefix; the submission check takes it for one in a
    // namespace, and so does the store.
    static bool HasColon(const xmlChar* name) {
        return std::strchr(reinterpret_cast<const char*>(name), ':') != nullptr;
    }

    static bool IsUnqualified(const xmlChar** attribute, const char* name) {
        return name && !attribute[1] &&
               std::strcmp(reinterpret_cast<const char*>(attribute[0]), name) == 0;
    }

    // Sorts the attributes as the row says: key, value, and the rest in order.
    void ReadAttributes(const ElementRule& rule, int count, const xmlChar** attributes,
                        Setting* setting, bool* hasKey) {
        *hasKey = false;
        for (int i = 0; i < count; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            SettingText* text = nullptr;
            if (IsUnqualified(attribute, rule.key)) {
                *hasKey = true;
                text = &setting->key;
            } else if (IsUnqualified(attribute, rule.value)) {
                setting->hasValue = true;
                text = &setting->value;
            }
            if (text) {
                AssignAttributeValue(attribute[3], attribute[4], &decoded_);
                *text = shared_.Make(decoded_);
            } else {
                setting->attributes.push_back({QualifiedName(attribute[0], attribute[1]), {}});
                AssignAttributeValue(attribute[3], attribute[4], &setting->attributes.back().value);
            }
        }
    }

    // How messages name the open element at depth, which holds the next one.
    std::string Where(size_t depth) const {
        const OpenElement& open = open_[depth];
        if (!open.setting)
            return open.rule->name;
        std::string where = std::string(open.rule->name) + " " + Quoted(open.setting->key);
        if (open.rule->action == Action::SetParm)
            where += " in " + Where(depth - 1);
        return where;
    }
    std::string Where() const { return Where(open_.size() - 1); }

    void Refuse(std::string reason) {
        refusal_ = std::move(reason) + " (line " + std::to_string(line_) + ")";
        stopped_ = true;
    }

    // Attributes in no namespace, and every name and value within what the
    // store can hold; the reason when not.
    static std::string AttributeProblem(const char* element, int count,
                                        const xmlChar** attributes) {
        for (int i = 0; i < count; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            if (attribute[1] || attribute[2] || HasColon(attribute[0]))
                return AttributeRefusal(QualifiedName(attribute[0], attribute[1]), Quoted(element),
                                        AttributeFault::InANamespace);
            const char* name = reinterpret_cast<const char*>(attribute[0]);
            if (std::strlen(name) > kMaxAttributeNameBytes)
                return AttributeRefusal(name, Quoted(element), AttributeFault::NameTooLong);
            // Encoded ampersands make the text longer than the value; those
            // are told apart only when it would matter.
            const size_t raw = static_cast<size_t>(attribute[4] - attribute[3]);
            std::string value;
            if (raw > kMaxTextBytes)
                AssignAttributeValue(attribute[3], attribute[4], &value);
            if (value.size() > kMaxTextBytes)
                return AttributeRefusal(name, Quoted(element), AttributeFault::TextTooLong);
        }
        return std::string();
    }

    void Start(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
               int namespaceCount, int attributeCount, const xmlChar** attributes) {
        const char* name = reinterpret_cast<const char*>(localname);
        if (prefix || uri || namespaceCount > 0 || HasColon(localname))
            return Refuse(
                ElementInANamespace(prefix && !uri ? QualifiedName(localname, prefix) : name));
        const std::string problem = AttributeProblem(name, attributeCount, attributes);
        if (!problem.empty())
            return Refuse(problem);
        // open_ holds the root and the groups above this element.
        if (open_.size() > kMaxNesting)
            return Refuse(Where() + " holds elements nested deeper than " +
                          std::to_string(kMaxNesting) + " levels");
        if (open_.empty()) {
            if (std::strcmp(name, kDocumentRule.name) != 0)
                return Refuse("its root element is not wap-provisioningdoc");
            Setting root;
            bool unused = false;
            ReadAttributes(kDocumentRule, attributeCount, attributes, &root, &unused);
            settings_->rootAttributes = std::move(root.attributes);
            Open(&kDocumentRule, nullptr);
            return;
        }
        const OpenElement parent = open_.back();
        if (!parent.rule->holdsElements)
            return Refuse(UnwantedContent(*parent.rule, Where()));
        const ElementRule* rule = RuleFor(name);
        const unsigned place = parent.setting ? kNested : kTopLevel;
        if (!rule || !(rule->inStore & place))
            return Refuse(NotAllowedIn(name, Where()));
        // Made in its place: a refusal stops the reading, and what it left
        // half made goes with the reader.
        Setting& setting = ListForNext().emplace_back();
        setting.kind =
            rule->action == Action::SetParm ? Setting::Kind::Parm : Setting::Kind::Characteristic;
        bool hasKey = false;
        ReadAttributes(*rule, attributeCount, attributes, &setting, &hasKey);
        if (!hasKey)
            return Refuse(WithoutKeyIn(*rule, Where()));
        Open(rule, &setting);
    }

    void Open(const ElementRule* rule, Setting* setting) { open_.push_back({rule, setting}); }

    void End() {
        Setting* owner = open_.back().setting;
        if (owner)
            children_.MoveInto(open_.size() - 1, &owner->children);
        else
            children_.MoveInto(open_.size() - 1, &settings_->items);
        open_.pop_back();
        rootClosed_ = open_.empty();
    }

    void Content() {
        if (open_.empty())
            return;
        const OpenElement& open = open_.back();
        Refuse(UnwantedContent(*open.rule, Where()));
    }

    void Markup(Setting::Kind kind, const xmlChar* key, const xmlChar* value) {
        Setting& markup = ListForNext().emplace_back();
        markup.kind = kind;
        markup.key = Text(key);
        markup.value = Text(value);
        markup.hasValue = true;
    }

    // The list the next setting or markup goes into: the one being filled
    // for the innermost open element. Growing a list moves its elements, so
    // none of them may be open.
    std::vector<Setting>& ListForNext() {
        std::vector<Setting>& list = open_.empty()
                                         ? (rootClosed_ ? settings_->epilog : settings_->prolog)
                                         : children_.At(open_.size() - 1);
        assert(!HoldsOpenElement(list));
        return list;
    }

    bool HoldsOpenElement(const std::vector<Setting>& list) const {
        const std::less<const Setting*> before;
        return std::any_of(open_.begin(), open_.end(), [&](const OpenElement& open) {
            return open.setting && !before(open.setting, list.data()) &&
                   before(open.setting, list.data() + list.size());
        });
    }

    SettingsList* settings_;
    // Pointers into children_: only the innermost open list ever grows.
    std::vector<OpenElement> open_;
    ChildLists children_;
    // A key or value as decoded, before it is shared.
    std::string decoded_;
    SharedTexts shared_;
    // Of the callback at work, for the messages.
    int line_ = 0;
    bool rootClosed_ = false;
    bool stopped_ = false;
    bool outOfMemory_ = false;
    bool subsetHasContent_ = false;
    std::string refusal_;
};

// A document type line is kept; what an internal subset declares is not
// settings, and entities are never loaded.
const char* DocumentTypeRefusal(xmlDtdPtr dtd, const StoreReader& reader) {
    if (!dtd)
        return nullptr;
    if (dtd->entities || dtd->pentities)
        return "it declares entities in its document type declaration";
    if (dtd->children || reader.subsetHasContent())
        return "its document type declaration has an internal subset, which the store cannot keep";
    return nullptr;
}

// What libxml2's errors mean, said without its messages: those quote the
// text, and a store's text may hold secrets.
const struct {
    int code;
    const char* meaning;
} kParseErrors[] = {
    {XML_ERR_DOCUMENT_EMPTY, "it is empty"},
    {XML_ERR_DOCUMENT_END, "text follows the root element"},
    {XML_ERR_INVALID_CHAR, "a character XML does not allow"},
    {XML_ERR_INVALID_ENCODING, "bytes that are not UTF-8"},
    {XML_ERR_TAG_NAME_MISMATCH, "an end tag that does not match its start tag"},
    {XML_ERR_TAG_NOT_FINISHED, "an element that is never closed"},
    {XML_ERR_GT_REQUIRED, "a tag without its closing '>'"},
    {XML_ERR_LT_IN_ATTRIBUTE, "a '<' inside an attribute value"},
    {XML_ERR_ATTRIBUTE_REDEFINED, "an attribute given twice"},
    {XML_ERR_ATTRIBUTE_WITHOUT_VALUE, "an attribute without a value"},
    {XML_ERR_UNDECLARED_ENTITY, "a reference to an undeclared entity"},
    {XML_ERR_ENTITY_LOOP, "entities that refer to themselves"},
    {XML_ERR_INTERNAL_ERROR, "more than the parser reads, such as too deep a nesting"},
};

HRESULT ParseError(xmlParserCtxtPtr ctxt, std::string* why) {
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    if (error && error->code == XML_ERR_NO_MEMORY)
        return E_OUTOFMEMORY;
    *why = "it is not well-formed XML";
    if (error) {
        std::string meaning = "libxml2 error " + std::to_string(error->code);
        for (const auto& known : kParseErrors)
            if (known.code == error->code)
                meaning = known.meaning;
        *why += " (line " + std::to_string(error->line) + ", column " +
                std::to_string(error->int2) + ": " + meaning + ")";
    }
    return CFGMGR_E_BAD_XML;
}

const char* KindName(Setting::Kind kind) {
    return kind == Setting::Kind::Parm ? "parm" : "characteristic";
}

// Below this many siblings comparing each pair is cheaper than hashing.
const size_t kPairwiseSiblings = 16;

// The first of list's settings that has the kind and name of one before it,
// or null. A set of its own per list: one reused would be cleared at its
// largest size for every list after the largest.
const Setting* FirstDuplicate(const std::vector<Setting>& list) {
    if (list.size() <= kPairwiseSiblings) {
        for (size_t j = 1; j < list.size(); ++j)
            for (size_t i = 0; i < j; ++i)
                if (HoldsSetting(list[j]) && list[i].kind == list[j].kind &&
                    SameName(list[i].key, list[j].key))
                    return &list[j];
        return nullptr;
    }
    std::unordered_set<SlotView, SlotHash> seen;
    seen.reserve(list.size());
    for (const Setting& setting : list)
        if (HoldsSetting(setting) && !seen.insert({setting.kind, setting.key}).second)
            return &setting;
    return nullptr;
}

// Two settings of one kind whose names compare equal under one parent make
// the store ambiguous: which one a change lands on is anybody's guess. The
// reason, naming where, or empty. Walks without recursion.
std::string DuplicateProblem(const SettingsList& settings) {
    struct Frame {
        const std::vector<Setting>* list;
        const Setting* owner; // null for the top level
        size_t parent;        // index of the owner's frame
    };
    std::vector<Frame> frames{{&settings.items, nullptr, 0}};
    for (size_t i = 0; i < frames.size(); ++i) {
        if (const Setting* twice = FirstDuplicate(*frames[i].list)) {
            std::string where =
                "two " + std::string(KindName(twice->kind)) + "s named " + Quoted(twice->key);
            for (size_t at = i; frames[at].owner; at = frames[at].parent)
                where += " in characteristic " + Quoted(frames[at].owner->key);
            return where + (frames[i].owner ? "" : " at the top level");
        }
        for (const Setting& setting : *frames[i].list)
            if (setting.kind == Setting::Kind::Characteristic && !setting.children.empty())
                frames.push_back({&setting.children.list(), &setting, i});
    }
    return std::string();
}

// The line of the first NUL byte, which XML never holds and libxml2 takes
// for the end of the text; 0 when there is none.
size_t NulLine(const std::string& text) {
    const size_t at = text.find('\0');
    if (at == std::string::npos)
        return 0;
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Parses text with the reader's callbacks. libxml2 2.9's static input
// buffers misplace some error lines, so the text is copied as a tree parse
// copies it. E_OUTOFMEMORY when the parse could not start.
HRESULT Parse(const std::string& text, StoreReader* reader, XmlPtr<xmlParserCtxt>* ctxt) {
    ctxt->reset(xmlNewParserCtxt());
    if (!*ctxt)
        return E_OUTOFMEMORY;
    StoreReader::Install((*ctxt)->sax);
    (*ctxt)->_private = reader;
    xmlCtxtUseOptions(ctxt->get(),
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT);
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(
        text.data(), static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE);
    if (!buffer)
        return E_OUTOFMEMORY;
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt->get(), buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        return E_OUTOFMEMORY;
    }
    // On failure inputPush frees the input itself.
    if (inputPush(ctxt->get(), input) < 0)
        return E_OUTOFMEMORY;
    xmlParseDocument(ctxt->get());
    return S_OK;
}

} // namespace

HRESULT ReadAnyStoreText(const std::string& text, SettingsList* settings, std::string* why) {
    *settings = SettingsList();
    // libxml2 carries on past some failed allocations; those are no corruption.
    dom::AllocWatch watch;
    StoreReader reader(settings);
    XmlPtr<xmlParserCtxt> ctxt;
    HRESULT hr = Parse(text, &reader, &ctxt);
    if (SUCCEEDED(hr)) {
        if (reader.outOfMemory()) {
            *settings = SettingsList();
            throw std::bad_alloc();
        }
        if (watch.Failed())
            hr = E_OUTOFMEMORY;
        else if (!ctxt->wellFormed || !ctxt->myDoc)
            hr = ParseError(ctxt.get(), why);
        else if (const char* refusal = DocumentTypeRefusal(ctxt->myDoc->intSubset, reader)) {
            *why = refusal;
            hr = CFGMGR_E_BAD_XML;
        } else if (!reader.refusal().empty()) {
            *why = reader.refusal();
            hr = CFGMGR_E_BAD_XML;
        }
    }
    if (FAILED(hr))
        *settings = SettingsList();
    return hr;
}

HRESULT ParseStoreText(const std::string& text, SettingsList* settings, std::string* why) {
    *settings = SettingsList();
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        *why = "it is too large";
        return CFGMGR_E_BAD_XML;
    }
    if (const size_t line = NulLine(text)) {
        *why = "it holds a NUL byte (line " + std::to_string(line) + ")";
        return CFGMGR_E_BAD_XML;
    }
    HRESULT hr = ReadOwnStoreLayout(text, settings) ? S_OK : ReadAnyStoreText(text, settings, why);
    if (SUCCEEDED(hr)) {
        *why = DuplicateProblem(*settings);
        hr = why->empty() ? S_OK : CFGMGR_E_BAD_XML;
    }
    if (FAILED(hr))
        *settings = SettingsList();
    return hr;
}

} // namespace cfgmgr
} // namespace devplatform
