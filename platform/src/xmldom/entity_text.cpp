#include "../internal/entity_text.h"

#include "tree_walk.h"

#include <libxml/entities.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace devplatform {
namespace dom {

namespace {

// libxml2 refuses deeper nesting of entity references when it parses them.
const size_t kMaxEntityNesting = 40;

size_t Length(const xmlChar* text) {
    return text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
}

class Expansion {
public:
    Expansion(size_t maxBytes, std::string* out)
        : maxBytes_(maxBytes), out_(out), start_(out->size()) {}

    // Text the document spells where it stands: the nodes' own, or an
    // entity's declared text the first time it is met.
    void Spelled(size_t bytes) { spelled_ += bytes; }

    // One node visited, carrying `text` (null for none).
    bool Visit(const xmlChar* text) {
        const size_t bytes = Length(text);
        work_ += 1 + static_cast<uint64_t>(bytes);
        if (work_ > kExpansionFloor + kExpansionRatio * spelled_)
            return false;
        if (bytes)
            out_->append(reinterpret_cast<const char*>(text), bytes);
        return out_->size() - start_ <= maxBytes_;
    }

    // Whether the entity's declared text is met for the first time.
    bool FirstMeeting(xmlEntityPtr entity) { return met_.insert(entity).second; }

private:
    const size_t maxBytes_;
    std::string* const out_;
    const size_t start_;
    uint64_t work_ = 0;
    uint64_t spelled_ = 0;
    std::unordered_set<xmlEntityPtr> met_;
};

xmlEntityPtr EntityOf(xmlNodePtr node) {
    if (node->type != XML_ENTITY_REF_NODE || !node->children ||
        node->children->type != XML_ENTITY_DECL)
        return nullptr;
    return reinterpret_cast<xmlEntityPtr>(node->children);
}

} // namespace

// An entity reference points at its declaration, which lives as long as the
// document does (replaced DTDs are kept), so the text is found even when the
// document's current DTD no longer declares the entity.
bool AppendExpandedText(xmlNodePtr first, size_t maxBytes, std::string* out) {
    Expansion expansion(maxBytes, out);
    // Where to go on once an entity's text is done.
    std::vector<xmlNodePtr> resume;
    xmlNodePtr node = first;
    for (;;) {
        for (; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (resume.empty())
                    expansion.Spelled(Length(node->content));
                if (!expansion.Visit(node->content))
                    return false;
                continue;
            }
            xmlEntityPtr entity = EntityOf(node);
            if (!entity) {
                if (!expansion.Visit(nullptr))
                    return false;
                continue;
            }
            if (expansion.FirstMeeting(entity))
                expansion.Spelled(Length(entity->name) + static_cast<size_t>(entity->length));
            if (!entity->children) {
                if (!expansion.Visit(entity->content))
                    return false;
                continue;
            }
            if (resume.size() == kMaxEntityNesting || !expansion.Visit(nullptr))
                return false;
            resume.push_back(node->next);
            node = entity->children;
            break;
        }
        if (node)
            continue;
        if (resume.empty())
            return true;
        node = resume.back();
        resume.pop_back();
    }
}

namespace {

// Text lengths with each reference expanded, saturating just past a limit.
class ExpandedLengths {
public:
    explicit ExpandedLengths(uint64_t limit) : cap_(limit + 1) {}

    // The text of the lists from `first` on, each entity learnt as it is
    // met; false when one nests too deep to learn.
    bool Of(xmlNodePtr first, uint64_t* bytes) {
        bool learnt = true;
        *bytes = TextOf(first, [&](xmlEntityPtr entity) {
            learnt = learnt && Learn(entity);
            return learnt ? lengths_[entity] : 0;
        });
        return learnt;
    }

private:
    // The text of the lists from `first` on, their element content and
    // attribute values, each entity reference counted as lengthOf says.
    // References are not entered; no recursion.
    template <class LengthOf> uint64_t TextOf(xmlNodePtr first, LengthOf lengthOf) const {
        uint64_t bytes = 0;
        for (xmlNodePtr list = first; list; list = list->next)
            ForEachInTree(list, [&](xmlNodePtr node) {
                if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
                    bytes = Added(bytes, Length(node->content));
                else if (xmlEntityPtr entity = EntityOf(node))
                    bytes = Added(bytes, lengthOf(entity));
            });
        return bytes;
    }

    // The text of the lists from `first` on, from lengths already learnt;
    // false while an entity they refer to has none (each such one is then
    // in *missing).
    bool Known(xmlNodePtr first, uint64_t* bytes, std::vector<xmlEntityPtr>* missing) const {
        bool known = true;
        *bytes = TextOf(first, [&](xmlEntityPtr entity) -> uint64_t {
            auto found = lengths_.find(entity);
            if (found != lengths_.end())
                return found->second;
            known = false;
            missing->push_back(entity);
            return 0;
        });
        return known;
    }

    // Learns the length of `entity` and of every entity it refers to, the
    // deepest first.
    bool Learn(xmlEntityPtr entity) {
        struct Open {
            xmlEntityPtr entity;
            size_t depth;
        };
        std::vector<Open> open{{entity, 0}};
        while (!open.empty()) {
            const Open top = open.back();
            if (lengths_.count(top.entity)) {
                open.pop_back();
                continue;
            }
            // Nesting past libxml2's own limit, or a loop, is too much text.
            if (top.depth > kMaxEntityNesting)
                return false;
            std::vector<xmlEntityPtr> missing;
            uint64_t bytes =
                top.entity->children ? 0 : static_cast<uint64_t>(std::max(top.entity->length, 0));
            if (top.entity->children && !Known(top.entity->children, &bytes, &missing)) {
                for (xmlEntityPtr inner : missing)
                    open.push_back({inner, top.depth + 1});
                continue;
            }
            lengths_[top.entity] = bytes;
            open.pop_back();
        }
        return true;
    }

    uint64_t Added(uint64_t a, uint64_t b) const { return a + b >= cap_ ? cap_ : a + b; }

    const uint64_t cap_;
    std::unordered_map<xmlEntityPtr, uint64_t> lengths_;
};

} // namespace

bool ExpandsWithin(xmlDocPtr doc, uint64_t limit) {
    uint64_t bytes = 0;
    return ExpandedLengths(limit).Of(doc->children, &bytes) && bytes <= limit;
}

} // namespace dom
} // namespace devplatform
