// Reads the store's text straight into settings through libxml2's SAX2
// callbacks: no tree is built only to be walked and freed at every exchange.
// The document-type callbacks stay libxml2's own, so that documents with a
// DTD parse (and fail) exactly as a tree parse would, before being refused.
#include "store_text.h"

#include "../xmldom/xml_memory.h"

#include <devplatform/errors.h>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace devplatform {
namespace cfgmgr {

namespace {

const char kRoot[] = "wap-provisioningdoc";

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsBlank(const xmlChar* ch, int len) {
    for (int i = 0; i < len; ++i)
        if (ch[i] != ' ' && ch[i] != '\t' && ch[i] != '\n' && ch[i] != '\r')
            return false;
    return true;
}

// Without entity substitution the parser hands an ampersand in an attribute
// as "&#38;", for the tree builder to decode; other references are already
// decoded (a declared entity needs a DTD, and a store with one is refused).
void AssignAttributeValue(const xmlChar* begin, const xmlChar* end, std::string* value) {
    static const char kAmpersand[] = "&#38;";
    const size_t kLength = sizeof kAmpersand - 1;
    value->clear();
    const char* p = reinterpret_cast<const char*>(begin);
    const char* const stop = reinterpret_cast<const char*>(end);
    while (p < stop) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', stop - p));
        if (!amp) {
            value->append(p, stop);
            return;
        }
        value->append(p, amp);
        const bool encoded = static_cast<size_t>(stop - amp) >= kLength &&
                             std::memcmp(amp, kAmpersand, kLength) == 0;
        value->push_back('&');
        p = amp + (encoded ? kLength : 1);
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
        sax->comment = &StoreReader::OnIgnorable;
        sax->processingInstruction = &StoreReader::OnInstruction;
        sax->internalSubset = &StoreReader::OnInternalSubset;
    }

    bool outOfMemory() const { return outOfMemory_; }
    // The first thing outside the vocabulary, in document order; empty if none.
    const std::string& refusal() const { return refusal_; }

private:
    enum class Role { Root, Characteristic, Parm };
    struct OpenElement {
        Role role;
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
                        const xmlChar* uri, int, const xmlChar**, int attributeCount, int,
                        const xmlChar** attributes) {
        Guarded(ctx, [&](StoreReader& reader) {
            reader.Start(localname, prefix, uri, attributeCount, attributes);
        });
    }
    static void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        Guarded(ctx, [](StoreReader& reader) { reader.open_.pop_back(); });
    }
    static void OnText(void* ctx, const xmlChar* ch, int len) {
        if (!IsBlank(ch, len))
            OnContent(ctx, ch, len);
    }
    static void OnContent(void* ctx, const xmlChar*, int) {
        Guarded(ctx, [](StoreReader& reader) { reader.Content(); });
    }
    static void OnReference(void* ctx, const xmlChar*) { OnContent(ctx, nullptr, 0); }
    static void OnIgnorable(void*, const xmlChar*) {}
    static void OnInstruction(void*, const xmlChar*, const xmlChar*) {}
    static void OnInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId,
                                 const xmlChar* systemId) {
        // Refused once parsed; nothing after it is read into settings.
        Of(ctx).stopped_ = true;
        xmlSAX2InternalSubset(ctx, name, externalId, systemId);
    }

    // An element's name as the tree would hold it: prefixed when the prefix
    // is not bound to a namespace.
    static std::string NameOf(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
        std::string name = reinterpret_cast<const char*>(localname);
        if (prefix && !uri)
            name = reinterpret_cast<const char*>(prefix) + (":" + name);
        return name;
    }

    // The value of the unqualified attribute, if present.
    static bool FindAttribute(int count, const xmlChar** attributes, const char* name,
                              std::string* value) {
        for (int i = 0; i < count; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            if (attribute[1] || std::strcmp(reinterpret_cast<const char*>(attribute[0]), name) != 0)
                continue;
            AssignAttributeValue(attribute[3], attribute[4], value);
            return true;
        }
        return false;
    }

    // How messages name the open element at depth, which holds the next one.
    std::string Where(size_t depth) const {
        const OpenElement& open = open_[depth];
        switch (open.role) {
        case Role::Root:
            return rootHasType_ ? "characteristic " + Quoted(rootType_) : std::string(kRoot);
        case Role::Characteristic:
            return "characteristic " + Quoted(open.setting->key);
        case Role::Parm:
            return "parm " + Quoted(open.setting->key) + " in " + Where(depth - 1);
        }
        return std::string();
    }
    std::string Where() const { return Where(open_.size() - 1); }

    void Refuse(std::string reason) {
        refusal_ = std::move(reason);
        stopped_ = true;
    }

    void Start(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
               int attributeCount, const xmlChar** attributes) {
        const std::string name = NameOf(localname, prefix, uri);
        if (open_.empty()) {
            if (name != kRoot)
                return Refuse("its root element is not wap-provisioningdoc");
            rootHasType_ = FindAttribute(attributeCount, attributes, "type", &rootType_);
            open_.push_back({Role::Root, nullptr});
            return;
        }
        const OpenElement parent = open_.back();
        if (parent.role == Role::Parm)
            return Refuse(Where() + " has content");
        const bool isParm = name == "parm";
        if (parent.role == Role::Root && name != "characteristic")
            return Refuse("it holds something other than a characteristic at the top level");
        if (!isParm && name != "characteristic")
            return Refuse("element " + Quoted(name) + " is not allowed in " + Where());
        std::vector<Setting>& siblings =
            parent.role == Role::Root ? *settings_ : parent.setting->children;
        Setting setting;
        setting.kind = isParm ? Setting::Kind::Parm : Setting::Kind::Characteristic;
        const char* key = isParm ? "name" : "type";
        if (!FindAttribute(attributeCount, attributes, key, &setting.key))
            return Refuse("a " + name + " without " + Quoted(key) + " in " + Where());
        if (isParm)
            setting.hasValue = FindAttribute(attributeCount, attributes, "value", &setting.value);
        siblings.push_back(std::move(setting));
        open_.push_back({isParm ? Role::Parm : Role::Characteristic, &siblings.back()});
    }

    void Content() {
        if (open_.empty())
            return;
        switch (open_.back().role) {
        case Role::Root:
            return Refuse("it holds something other than a characteristic at the top level");
        case Role::Characteristic:
            return Refuse(Where() + " holds text");
        case Role::Parm:
            return Refuse(Where() + " has content");
        }
    }

    SettingsList* settings_;
    // Pointers into settings_: only the innermost open list ever grows.
    std::vector<OpenElement> open_;
    std::string rootType_;
    bool rootHasType_ = false;
    bool stopped_ = false;
    bool outOfMemory_ = false;
    std::string refusal_;
};

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr ctxt) const {
        if (ctxt->myDoc)
            xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
    }
};

HRESULT ParseError(xmlParserCtxtPtr ctxt, std::string* why) {
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    if (error && error->code == XML_ERR_NO_MEMORY)
        return E_OUTOFMEMORY;
    *why = "it is not well-formed XML";
    if (error) {
        *why += " (line " + std::to_string(error->line);
        if (error->message) {
            std::string message(error->message);
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            *why += ": " + message;
        }
        *why += ")";
    }
    return CFGMGR_E_BAD_XML;
}

typedef std::unique_ptr<xmlParserCtxt, ParserContextFree> ParserHolder;

// Parses text with the reader's callbacks. libxml2 2.9's static input
// buffers misplace some error lines, so the text is copied as a tree parse
// copies it. E_OUTOFMEMORY when the parse could not start.
HRESULT Parse(const std::string& text, StoreReader* reader, ParserHolder* ctxt) {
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

HRESULT ParseStoreText(const std::string& text, SettingsList* settings, std::string* why) {
    settings->clear();
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        *why = "it is too large";
        return CFGMGR_E_BAD_XML;
    }
    // libxml2 carries on past some failed allocations; those are no corruption.
    dom::AllocWatch watch;
    StoreReader reader(settings);
    ParserHolder ctxt;
    HRESULT hr = Parse(text, &reader, &ctxt);
    if (SUCCEEDED(hr)) {
        if (reader.outOfMemory()) {
            settings->clear();
            throw std::bad_alloc();
        }
        if (watch.Failed())
            hr = E_OUTOFMEMORY;
        else if (!ctxt->wellFormed || !ctxt->myDoc)
            hr = ParseError(ctxt.get(), why);
        else if (ctxt->myDoc->intSubset) {
            *why = "it holds a document type declaration";
            hr = CFGMGR_E_BAD_XML;
        } else if (!reader.refusal().empty()) {
            *why = reader.refusal();
            hr = CFGMGR_E_BAD_XML;
        }
    }
    if (FAILED(hr))
        settings->clear();
    return hr;
}

} // namespace cfgmgr
} // namespace devplatform
