// The store's reader and the submission checker read one vocabulary and
// must agree on a text: one the store takes is a valid submission, and a
// valid submission of store elements only, naming each setting once, is a
// store the reader takes.
#include "fuzz_platform.h"

#include "cfgmgr/store_text.h"
#include "cfgmgr/submission.h"
#include "cfgmgr/vocabulary.h"
#include "cfgmgr/xml_reading.h"
#include "internal/dom_internal.h"

#include <simcfgutil.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace devplatform::cfgmgr;

// Plain ASCII without an encoding declaration: the DOM reads any text as
// UTF-8, the store file as it declares itself.
bool Comparable(const std::string& text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
    });
    return ascii && text.find("encoding") == std::string::npos;
}

// Whether holds(element) for every element below the document.
template <class Holds> bool EveryElement(xmlNodePtr document, Holds holds) {
    bool every = true;
    WalkBelow(
        document,
        [&](xmlNodePtr node) {
            if (node->type != XML_ELEMENT_NODE)
                return false;
            every = every && holds(node);
            return true;
        },
        [](xmlNodePtr) {});
    return every;
}

// Elements a store may hold, each in a place the table allows it somewhere;
// no internal subset, which a store cannot keep but a submission may carry.
bool OnlyStoreVocabulary(xmlNodePtr document) {
    const xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(document);
    if (doc->intSubset && (doc->intSubset->children || doc->intSubset->entities))
        return false;
    return EveryElement(document, [](xmlNodePtr node) {
        const ElementRule* rule = RuleFor(reinterpret_cast<const char*>(node->name));
        return rule && rule->inStore != 0;
    });
}

// One setting of each kind and name under a parent, as a store holds them;
// a submission may name one twice, the later naming setting it again.
bool NamesEachSlotOnce(xmlNodePtr document) {
    return EveryElement(document, [](xmlNodePtr node) {
        const ElementRule* rule = RuleFor(reinterpret_cast<const char*>(node->name));
        std::string key;
        bool present = false;
        if (!rule || !rule->key || ReadAttribute(node, rule->key, &key, &present) != S_OK ||
            !present)
            return true;
        for (xmlNodePtr other = node->next; other; other = other->next) {
            std::string otherKey;
            bool otherPresent = false;
            if (other->type == XML_ELEMENT_NODE && xmlStrEqual(other->name, node->name) &&
                ReadAttribute(other, rule->key, &otherKey, &otherPresent) == S_OK && otherPresent &&
                SameName(key, otherKey))
                return false;
        }
        return true;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUpPlatform();
    fuzz::LeakGuard guard;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!Comparable(text))
        return 0;
    SettingsList settings;
    std::string why;
    const HRESULT stored = ParseStoreText(text, &settings, &why);
    IXMLDOMDocument* doc = fuzz::NewDocument();
    if (doc == nullptr)
        std::abort();
    if (fuzz::Load(doc, std::u16string(text.begin(), text.end()))) {
        xmlNodePtr document = devplatform::dom::NodeOf(doc);
        CheckedSubmission checked;
        const HRESULT hr = CheckSubmission(document, &checked);
        const std::string desc = checked.failures.empty() ? "" : checked.failures.front().desc;
        if (stored == S_OK && hr != S_OK)
            fuzz::Fail("the store takes a text the checker refuses", desc);
        if (hr == S_OK && stored == CFGMGR_E_BAD_XML && OnlyStoreVocabulary(document) &&
            NamesEachSlotOnce(document))
            fuzz::Fail("the checker takes a text the store refuses", why);
    } else if (stored == S_OK) {
        fuzz::Fail("the store takes a text the DOM cannot parse", "");
    }
    ReleaseInterface(&doc);
    return 0;
}
