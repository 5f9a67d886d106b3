#include "baseline_exchange.h"

#include <cstring>

namespace bench {

namespace {

enum Place : unsigned { kTopLevel = 1u, kNested = 2u };

// The elements of a submission of settings, and the attribute naming what
// each acts on.
struct SettingRule {
    const char* name;
    const char* key;
    unsigned places;
    bool holdsElements;
};

const SettingRule kSettingRules[] = {
    {"characteristic", "type", kTopLevel | kNested, true},
    {"parm", "name", kNested, false},
};

// What the store holds: groups below the root, bytes of a name or value.
const int kMaxNesting = 64;
const size_t kMaxTextBytes = 3 * 65535;
const size_t kMaxAttributeNameBytes = 50000;

const char kMasked[] = "********";

const char* Text(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

const SettingRule* RuleOf(xmlNodePtr element) {
    for (const SettingRule& rule : kSettingRules)
        if (SameText(element->name, rule.name))
            return &rule;
    return nullptr;
}

bool Ignorable(xmlNodePtr node) {
    return node->type == XML_COMMENT_NODE || (node->type == XML_TEXT_NODE && xmlIsBlankNode(node));
}

bool HasContent(xmlNodePtr element) {
    for (xmlNodePtr child = element->children; child; child = child->next)
        if (!Ignorable(child))
            return true;
    return false;
}

size_t TextBytes(xmlAttrPtr attr) {
    size_t bytes = 0;
    for (xmlNodePtr piece = attr->children; piece; piece = piece->next)
        if (piece->content)
            bytes += std::strlen(Text(piece->content));
    return bytes;
}

// In no namespace, and every name and value within what the store holds.
bool NamesFit(xmlNodePtr element) {
    if (element->ns || element->nsDef || std::strchr(Text(element->name), ':'))
        return false;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (attr->ns || std::strchr(Text(attr->name), ':') ||
            std::strlen(Text(attr->name)) > kMaxAttributeNameBytes ||
            TextBytes(attr) > kMaxTextBytes)
            return false;
    return true;
}

bool DeclaresEntities(xmlNodePtr root) {
    xmlDtdPtr dtd = root->doc ? root->doc->intSubset : nullptr;
    return dtd && (dtd->entities || dtd->pentities);
}

// Every element in a place its rule allows, with its key, holding only what
// it may hold, no deeper than the store holds; walked without recursion.
bool CheckSettings(xmlNodePtr root) {
    if (!IsElement(root, "wap-provisioningdoc") || DeclaresEntities(root) || !NamesFit(root))
        return false;
    int depth = 0;
    xmlNodePtr node = root->children;
    while (node) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            const SettingRule* rule = RuleOf(node);
            const unsigned place = node->parent == root ? kTopLevel : kNested;
            if (!rule || !(rule->places & place) || depth + 1 > kMaxNesting || !NamesFit(node) ||
                !FindAttribute(node, rule->key))
                return false;
            if (!rule->holdsElements && HasContent(node))
                return false;
            descend = rule->holdsElements && node->children;
        } else if (!Ignorable(node)) {
            return false;
        }
        if (descend) {
            ++depth;
            node = node->children;
            continue;
        }
        while (!node->next && node->parent != root) {
            node = node->parent;
            --depth;
        }
        node = node->next;
    }
    return true;
}

bool IsParm(xmlNodePtr element) {
    return SameText(element->name, "parm");
}

const char* KeyOf(xmlNodePtr element) {
    return IsParm(element) ? "name" : "type";
}

const xmlChar* TextOf(xmlAttrPtr attr) {
    return attr->children && attr->children->content ? attr->children->content : X("");
}

const char* KeyText(xmlNodePtr element) {
    const xmlChar* key = AttributeText(element, KeyOf(element));
    return key ? Text(key) : "";
}

// "collection/entry/parm": the keys from the root down to the element.
std::string PathOf(xmlNodePtr element, xmlNodePtr root) {
    size_t length = 0;
    for (xmlNodePtr at = element; at != root; at = at->parent)
        length += std::strlen(KeyText(at)) + 1;
    std::string path(length - 1, '/');
    size_t end = path.size();
    for (xmlNodePtr at = element; at != root; at = at->parent) {
        const char* key = KeyText(at);
        const size_t bytes = std::strlen(key);
        end -= bytes;
        std::memcpy(&path[end], key, bytes);
        end -= end ? 1 : 0;
    }
    return path;
}

// Keys match whatever the case of their ASCII letters.
bool SameKey(const xmlChar* a, const char* b) {
    if (!a)
        return false;
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; fold(*a) == fold(static_cast<unsigned char>(*b)); ++a, ++b)
        if (!*a)
            return true;
    return false;
}

// Merges a checked submission into the store, depth first in document
// order, keeping what undoes each edit. Secrets set are reported after the
// other changes, as changed whatever they were (added only inside a group
// this submission adds), so that the report tells nothing of their values.
class Merger {
public:
    Merger(xmlNodePtr storeRoot, std::vector<BaselineChange>* changes)
        : root_(storeRoot), changes_(changes) {}

    bool Run(xmlNodePtr submittedRoot) {
        std::vector<Level> open;
        open.reserve(kMaxNesting + 1);
        open.push_back({root_, submittedRoot->children, root_->children, false});
        while (!open.empty()) {
            Level& top = open.back();
            xmlNodePtr child = top.next;
            if (!child) {
                open.pop_back();
                continue;
            }
            top.next = child->next;
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const bool parm = IsParm(child);
            const char* key = parm ? "name" : "type";
            const xmlChar* name = AttributeText(child, key);
            // The key matches the stored one but for case: so does its secrecy.
            const bool secret = parm && SameKey(name, "Password");
            xmlNodePtr match = Counterpart(top.stored, &top.hint, child, key, name);
            const bool added = !match;
            if (added ? !(match = Add(top.stored, child, parm, secret, top.added))
                      : !Merge(match, child, key, parm, secret))
                return false;
            if (!parm)
                open.push_back({match, child->children, match->children, added});
        }
        for (BaselineChange& secret : secrets_)
            changes_->push_back(std::move(secret));
        return true;
    }

    // Replays the undo records, newest first.
    void Undo() noexcept {
        for (auto edit = undo_.rbegin(); edit != undo_.rend(); ++edit) {
            if (edit->added) {
                xmlUnlinkNode(edit->element);
                xmlFreeNode(edit->element);
            } else if (edit->present) {
                xmlSetProp(edit->element, edit->attribute, X(edit->was.c_str()));
            } else {
                xmlUnsetProp(edit->element, edit->attribute);
            }
        }
        undo_.clear();
    }

private:
    struct Level {
        xmlNodePtr stored;
        xmlNodePtr next; // the next submitted child
        xmlNodePtr hint; // where the next stored counterpart is looked for first
        bool added;      // stored was added by this submission
    };
    struct Edit {
        xmlNodePtr element;
        const xmlChar* attribute;
        std::string was;
        bool present;
        bool added;
    };

    // The stored child of the same name and key, looked for first after the
    // last one found: submissions list settings in the store's order.
    static xmlNodePtr Counterpart(xmlNodePtr group, xmlNodePtr* hint, xmlNodePtr submitted,
                                  const char* key, const xmlChar* name) {
        auto matches = [&](xmlNodePtr stored) {
            return stored->type == XML_ELEMENT_NODE &&
                   SameText(stored->name, Text(submitted->name)) && name &&
                   SameKey(AttributeText(stored, key), Text(name));
        };
        xmlNodePtr at = *hint;
        while (at && at->type != XML_ELEMENT_NODE)
            at = at->next;
        if (!at || !matches(at))
            for (at = group->children; at && !matches(at);)
                at = at->next;
        if (at)
            *hint = at->next;
        return at;
    }

    // The submitted attributes other than the key, onto the stored element;
    // a password of asterisks keeps the stored one.
    bool Merge(xmlNodePtr stored, xmlNodePtr submitted, const char* key, bool parm, bool secret) {
        for (xmlAttrPtr attr = submitted->properties; attr; attr = attr->next) {
            const bool value = parm && SameText(attr->name, "value");
            if (!value && SameText(attr->name, key))
                continue;
            const xmlChar* now = TextOf(attr);
            if (value && secret && SameText(now, kMasked))
                continue;
            xmlAttrPtr old = FindAttribute(stored, Text(attr->name));
            const xmlChar* was = old ? TextOf(old) : nullptr;
            if (was && SameText(was, Text(now)) && !(value && secret))
                continue;
            const std::string before = was ? Text(was) : "";
            undo_.push_back({stored, attr->name, before, was != nullptr, false});
            if (!xmlSetProp(stored, attr->name, now))
                return false;
            std::string path = PathOf(stored, root_);
            if (!value)
                changes_->push_back({BaselineChange::Kind::Changed, path + "@" + Text(attr->name),
                                     before, Text(now)});
            else if (secret)
                secrets_.push_back({BaselineChange::Kind::Changed, path, kMasked, kMasked});
            else
                changes_->push_back({BaselineChange::Kind::Changed, path, before, Text(now)});
        }
        return true;
    }

    // A copy of the submitted element with its attributes, reported whole;
    // undone by unlinking it.
    xmlNodePtr Add(xmlNodePtr group, xmlNodePtr submitted, bool parm, bool secret, bool inAdded) {
        xmlNodePtr added = xmlNewDocNode(group->doc, nullptr, submitted->name, nullptr);
        if (!added)
            return nullptr;
        for (xmlAttrPtr attr = submitted->properties; attr; attr = attr->next)
            if (!xmlSetProp(added, attr->name, TextOf(attr))) {
                xmlFreeNode(added);
                return nullptr;
            }
        xmlAddChild(group, added);
        undo_.push_back({added, nullptr, std::string(), false, true});
        const xmlChar* value = parm ? AttributeText(added, "value") : nullptr;
        if (secret)
            secrets_.push_back(
                {inAdded ? BaselineChange::Kind::Added : BaselineChange::Kind::Changed,
                 PathOf(added, root_), inAdded ? "" : kMasked, kMasked});
        else
            changes_->push_back(
                {BaselineChange::Kind::Added, PathOf(added, root_), "", value ? Text(value) : ""});
        return added;
    }

    xmlNodePtr root_;
    std::vector<BaselineChange>* changes_;
    std::vector<BaselineChange> secrets_;
    std::vector<Edit> undo_;
};

} // namespace

bool BaselineExchange::Submit(xmlNodePtr storeRoot, xmlNodePtr submittedRoot) {
    std::lock_guard<std::mutex> turn(turn_);
    if (!CheckSettings(submittedRoot))
        return false;
    std::vector<BaselineChange> changes;
    Merger merger(storeRoot, &changes);
    if (!merger.Run(submittedRoot)) {
        merger.Undo();
        return false;
    }
    changes_.swap(changes);
    return true;
}

} // namespace bench
