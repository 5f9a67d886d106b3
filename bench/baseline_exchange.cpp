#include "baseline_exchange.h"

#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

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
const SettingRule& kCharacteristicRule = kSettingRules[0];
const SettingRule& kParmRule = kSettingRules[1];

// What the store holds: groups below the root, bytes of a name or value.
const int kMaxNesting = 64;
const size_t kMaxTextBytes = 3 * 65535;
const size_t kMaxAttributeNameBytes = 50000;

const char kMasked[] = "********";

const SettingRule* RuleOf(xmlNodePtr element) {
    for (const SettingRule& rule : kSettingRules)
        if (SameText(element->name, rule.name))
            return &rule;
    return nullptr;
}

bool Ignorable(xmlNodePtr node) {
    return node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE ||
           (node->type == XML_TEXT_NODE && xmlIsBlankNode(node));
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
    return SameText(element->name, kParmRule.name);
}

const char* KeyOf(bool parm) {
    return (parm ? kParmRule : kCharacteristicRule).key;
}

const xmlChar* TextOf(xmlAttrPtr attr) {
    return attr->children && attr->children->content ? attr->children->content : X("");
}

const char* KeyText(xmlNodePtr element) {
    const xmlChar* key = AttributeText(element, KeyOf(IsParm(element)));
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

bool HasElementChildren(xmlNodePtr element) {
    for (xmlNodePtr child = element->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// Merges a checked submission into the store, depth first in document
// order, keeping what undoes each edit until Commit (undone when it goes
// without one). What sets nothing adds nothing: a parm without a value, a
// password of asterisks, a group all of whose contents are such; an empty
// group, or one with attributes of its own, is added. The change set is
// what differs once the merge is done, in the store's order; a secret set
// is reported after the others, once, as changed whatever it was (added
// only inside a group this submission adds), so that it tells nothing of
// the value.
class Merger {
public:
    explicit Merger(xmlNodePtr storeRoot) : root_(storeRoot) {}
    ~Merger() {
        if (!committed_)
            Undo();
    }
    Merger(const Merger&) = delete;
    Merger& operator=(const Merger&) = delete;

    // False when an edit failed. Throws std::bad_alloc.
    bool Run(xmlNodePtr submittedRoot) {
        std::vector<Level> open;
        open.reserve(kMaxNesting + 1);
        open.push_back({root_, submittedRoot, submittedRoot->children, root_->children});
        while (!open.empty()) {
            Level& top = open.back();
            xmlNodePtr child = top.next;
            if (!child) {
                const Level done = top;
                open.pop_back();
                if (done.created && SetsNothing(done))
                    DropAdded(done.stored);
                continue;
            }
            top.next = child->next;
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const bool parm = IsParm(child);
            const char* key = KeyOf(parm);
            const xmlChar* name = AttributeText(child, key);
            // The key matches the stored one but for case: so does its secrecy.
            const bool secret = parm && SameKey(name, "Password");
            xmlNodePtr match = Counterpart(top.stored, &top.hint, child, key, name);
            if (!match && parm) {
                const xmlChar* value = AttributeText(child, "value");
                if (!value)
                    continue;
                if (secret && SameText(value, kMasked)) {
                    top.keepsGroup = true;
                    continue;
                }
            }
            const bool created = !match;
            if (created ? !(match = Add(top.stored, child, secret))
                        : !Merge(match, child, key, parm, secret))
                return false;
            if (!parm)
                open.push_back({match, child, child->children, match->children, created});
        }
        return true;
    }

    // The change set; the edits stay. Throws std::bad_alloc, the edits
    // then undone.
    std::vector<BaselineChange> Commit() {
        std::vector<BaselineChange> changes;
        if (records_.size() > 1)
            std::sort(records_.begin(), records_.end(), InStoreOrder);
        for (Record& record : records_)
            if (!record.present || record.change.before != record.change.after)
                changes.push_back(std::move(record.change));
        std::vector<const std::string*> reported;
        for (BaselineChange& secret : secrets_) {
            auto same = [&](const std::string* path) { return *path == secret.path; };
            if (std::find_if(reported.begin(), reported.end(), same) != reported.end())
                continue;
            reported.push_back(&secret.path);
            changes.push_back(secret);
        }
        for (const Edit& edit : undo_)
            if (edit.kind == Undone::Text)
                xmlFreeNodeList(edit.was);
        committed_ = true;
        return changes;
    }

private:
    struct Level {
        xmlNodePtr stored;
        xmlNodePtr submitted;
        xmlNodePtr next;         // the next submitted child
        xmlNodePtr hint;         // where the next stored counterpart is looked for first
        bool created = false;    // stored was added for this level
        bool keepsGroup = false; // it holds a password of asterisks
    };
    // An element added whole, an attribute added, or an attribute's text
    // replaced (the old text kept detached).
    enum class Undone { Element, NewAttribute, Text };
    struct Edit {
        Undone kind;
        xmlNodePtr element;
        xmlAttrPtr attribute;
        xmlNodePtr was;
    };
    static const size_t kNoRecord = static_cast<size_t>(-1);
    struct Record {
        xmlNodePtr element;
        bool value;   // the parm's value, else metadata or the element added
        bool present; // what it changes was there before
        size_t place; // metadata: the attribute's place in its element (new ones last)
        BaselineChange change;
    };

    // An element's metadata, in its attributes' order, before its value;
    // sorted in place, since a stable sort's buffer may quietly fail to be
    // had.
    static bool InStoreOrder(const Record& a, const Record& b) {
        if (a.element != b.element)
            return xmlXPathCmpNodes(a.element, b.element) == 1;
        if (a.value != b.value)
            return b.value;
        return a.place < b.place;
    }

    bool SetsNothing(const Level& level) const {
        return !level.keepsGroup && !HasElementChildren(level.stored) &&
               HasElementChildren(level.submitted) && !level.submitted->properties->next;
    }

    // The stored child of the same name and key, looked for first after the
    // last one found: submissions list settings in the store's order.
    static xmlNodePtr Counterpart(xmlNodePtr group, xmlNodePtr* hint, xmlNodePtr submitted,
                                  const char* key, const xmlChar* name) {
        auto matches = [&](xmlNodePtr stored) {
            return stored->type == XML_ELEMENT_NODE &&
                   SameText(stored->name, Text(submitted->name)) &&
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

    bool Added(xmlNodePtr element) const { return !added_.empty() && added_.count(element); }

    // The submitted attributes other than the key, onto the stored element;
    // a password of asterisks keeps the stored one.
    bool Merge(xmlNodePtr stored, xmlNodePtr submitted, const char* key, bool parm, bool secret) {
        const bool fresh = Added(stored);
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
            if (fresh) {
                // Undone with the element; its one record shows its value.
                if (!SetAttribute(stored, attr->name, now))
                    return false;
                if (value && !secret)
                    records_[added_.at(stored)].change.after = Text(now);
                continue;
            }
            const std::string before = was ? Text(was) : "";
            if (!EditAttribute(stored, old, attr->name, now))
                return false;
            if (value && secret)
                secrets_.push_back(
                    {BaselineChange::Kind::Changed, PathOf(stored, root_), kMasked, kMasked});
            else
                Note(stored, attr->name, value, was != nullptr, before, now);
        }
        return true;
    }

    static xmlAttrPtr SetAttribute(xmlNodePtr element, const xmlChar* name, const xmlChar* text) {
        xmlAttrPtr attr = xmlSetProp(element, name, text);
        // A failed allocation can leave libxml2's attribute without its name,
        // its text node or the text.
        return attr && attr->name && attr->children && attr->children->content ? attr : nullptr;
    }

    // Sets the attribute, keeping its old text aside: undoing allocates nothing.
    bool EditAttribute(xmlNodePtr element, xmlAttrPtr old, const xmlChar* name,
                       const xmlChar* text) {
        undo_.push_back({old ? Undone::Text : Undone::NewAttribute, element, old,
                         old ? old->children : nullptr});
        if (old)
            old->children = old->last = nullptr;
        xmlAttrPtr attr = SetAttribute(element, name, text);
        if (!old)
            undo_.back().attribute = attr ? attr : FindAttribute(element, Text(name));
        return attr != nullptr;
    }

    static size_t PlaceOf(xmlNodePtr element, const xmlChar* name) {
        size_t place = 0;
        for (xmlAttrPtr attr = element->properties; attr && !SameText(attr->name, Text(name));
             attr = attr->next)
            ++place;
        return place;
    }

    // The change of one attribute, made once however often it is set.
    void Note(xmlNodePtr element, const xmlChar* name, bool value, bool present,
              const std::string& before, const xmlChar* now) {
        auto edited = edited_.find({element, Text(name)});
        if (edited != edited_.end()) {
            records_[edited->second].change.after = Text(now);
            return;
        }
        std::string path = PathOf(element, root_);
        if (!value)
            path += "@" + std::string(Text(name));
        records_.push_back({element,
                            value,
                            present,
                            PlaceOf(element, name),
                            {BaselineChange::Kind::Changed, std::move(path), before, Text(now)}});
        edited_.emplace(std::make_pair(element, std::string(Text(name))), records_.size() - 1);
    }

    // A copy of the submitted element with its attributes, reported whole.
    xmlNodePtr Add(xmlNodePtr group, xmlNodePtr submitted, bool secret) {
        xmlNodePtr added = xmlNewDocNode(group->doc, nullptr, submitted->name, nullptr);
        // Without a dictionary, a failed copy of the name leaves the node without one.
        if (!added || !added->name) {
            xmlFreeNode(added);
            return nullptr;
        }
        for (xmlAttrPtr attr = submitted->properties; attr; attr = attr->next)
            if (!SetAttribute(added, attr->name, TextOf(attr))) {
                xmlFreeNode(added);
                return nullptr;
            }
        try {
            undo_.push_back({Undone::Element, added, nullptr, nullptr});
        } catch (...) {
            xmlFreeNode(added);
            throw;
        }
        xmlAddChild(group, added);
        const std::string path = PathOf(added, root_);
        const bool parm = IsParm(added);
        const bool inAdded = Added(group);
        if (secret)
            secrets_.push_back(
                {inAdded ? BaselineChange::Kind::Added : BaselineChange::Kind::Changed, path,
                 inAdded ? "" : kMasked, kMasked});
        else
            records_.push_back({added,
                                false,
                                false,
                                0,
                                {BaselineChange::Kind::Added, path, "",
                                 parm ? Text(AttributeText(added, "value")) : ""}});
        added_.emplace(added, secret ? kNoRecord : records_.size() - 1);
        return added;
    }

    // An added group that came to hold nothing: the last record and edit
    // are its own (a secret in it would have kept it).
    void DropAdded(xmlNodePtr group) noexcept {
        records_.pop_back();
        undo_.pop_back();
        added_.erase(group);
        xmlUnlinkNode(group);
        xmlFreeNode(group);
    }

    void Undo() noexcept {
        for (auto edit = undo_.rbegin(); edit != undo_.rend(); ++edit) {
            switch (edit->kind) {
            case Undone::Element:
                xmlUnlinkNode(edit->element);
                xmlFreeNode(edit->element);
                break;
            case Undone::NewAttribute:
                if (edit->attribute)
                    xmlRemoveProp(edit->attribute);
                break;
            case Undone::Text: {
                xmlFreeNodeList(edit->attribute->children);
                edit->attribute->children = edit->attribute->last = edit->was;
                while (edit->attribute->last && edit->attribute->last->next)
                    edit->attribute->last = edit->attribute->last->next;
                break;
            }
            }
        }
    }

    xmlNodePtr root_;
    std::vector<Edit> undo_;
    std::vector<Record> records_;
    std::vector<BaselineChange> secrets_;
    // Elements this submission added, with their record.
    std::unordered_map<xmlNodePtr, size_t> added_;
    std::map<std::pair<xmlNodePtr, std::string>, size_t> edited_;
    bool committed_ = false;
};

} // namespace

bool BaselineExchange::Submit(xmlNodePtr storeRoot, xmlNodePtr submittedRoot) {
    std::lock_guard<std::mutex> turn(turn_);
    changes_.clear();
    if (!CheckSettings(submittedRoot))
        return false;
    Merger merger(storeRoot);
    if (!merger.Run(submittedRoot))
        return false;
    changes_ = merger.Commit();
    return true;
}

} // namespace bench
