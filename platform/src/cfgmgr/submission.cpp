#include "submission.h"

#include "settings_limits.h"
#include "vocabulary.h"
#include "xml_reading.h"

#include <devplatform/errors.h>

#include <cassert>
#include <string>
#include <unordered_set>

namespace devplatform {
namespace cfgmgr {

namespace {

bool HasElementChildren(xmlNodePtr element) {
    for (xmlNodePtr child = element->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

bool HasContent(xmlNodePtr element) {
    for (xmlNodePtr child = element->children; child; child = child->next)
        if (!IsIgnorable(child))
            return true;
    return false;
}

bool HasSeveralAttributes(xmlNodePtr element) {
    return element->properties && element->properties->next;
}

bool DeclaresEntities(xmlNodePtr node) {
    xmlDtdPtr dtd = node->doc ? node->doc->intSubset : nullptr;
    return dtd && (dtd->entities || dtd->pentities);
}

class Checker {
public:
    explicit Checker(CheckedSubmission* out) : out_(out) {}

    HRESULT Run(xmlNodePtr node) {
        xmlNodePtr root = node;
        // Only these have an element's layout; no response is built on
        // anything else (an attribute or a comment a selection handed on).
        if (node->type != XML_DOCUMENT_NODE && node->type != XML_ELEMENT_NODE) {
            Fail(nullptr, "the handed node is neither a document nor an element");
            return CFGMGR_E_BAD_XML;
        }
        if (node->type == XML_DOCUMENT_NODE) {
            root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
            if (!root) {
                Fail(nullptr, "the document is empty");
                return CFGMGR_E_BAD_XML;
            }
        }
        out_->root = root;
        if (root->type != XML_ELEMENT_NODE || NameOf(root) != kDocumentRule.name) {
            Fail(root, "the document's root is not wap-provisioningdoc");
            return CFGMGR_E_BAD_XML;
        }
        // Refused before any of its text is read: nothing is expanded.
        if (DeclaresEntities(root)) {
            Fail(root, "the document declares entities in its document type declaration");
            return CFGMGR_E_BAD_XML;
        }
        if (!CheckNames(root))
            return FAILED(hr_) ? hr_ : CFGMGR_E_BAD_XML;
        WalkBelow(
            root,
            [this](xmlNodePtr n) {
                const bool descend = SUCCEEDED(hr_) && Enter(n);
                depth_ += descend ? 1 : 0;
                return descend;
            },
            [this](xmlNodePtr) { --depth_; });
        if (FAILED(hr_))
            return hr_;
        return out_->failures.empty() ? S_OK : CFGMGR_E_BAD_XML;
    }

private:
    // Whether to look inside the node.
    bool Enter(xmlNodePtr node) {
        if (IsIgnorable(node))
            return false;
        xmlNodePtr parent = node->parent;
        if (node->type != XML_ELEMENT_NODE) {
            // Only groups and the root are walked into.
            const ElementRule* holder = names_.Of(parent->name).rule;
            assert(holder && holder->holdsElements);
            Fail(parent, UnwantedContent(*holder, Where(parent)));
            return false;
        }
        if (!CheckNames(node))
            return false;
        // depth_ counts the open groups below the root.
        if (depth_ + 1 > kMaxNesting) {
            Fail(node,
                 Where(node) + " is nested deeper than " + std::to_string(kMaxNesting) + " levels");
            return false;
        }
        const ElementRule* rule = names_.Of(node->name).rule;
        const unsigned place = parent == out_->root ? kTopLevel : kNested;
        if (!rule || !(rule->inRequest & place)) {
            Fail(node, NotAllowedIn(NameOf(node), Where(parent)));
            return false;
        }
        if (!FindAttribute(node, rule->key)) {
            Fail(node, WithoutKeyIn(*rule, Where(parent)));
            return false;
        }
        if (rule->action == Action::QueryGroup)
            CheckRecursive(node);
        if (!rule->holdsElements) {
            if (HasContent(node))
                Fail(node, UnwantedContent(*rule, Where(node)));
            out_->changes = out_->changes || rule->action == Action::SetParm ||
                            rule->action == Action::RemoveGroup ||
                            rule->action == Action::RemoveParm;
            return false;
        }
        // A group that holds only queries creates nothing; an empty one, or
        // one that sets its own attributes, is created.
        out_->changes = out_->changes || !HasElementChildren(node) || HasSeveralAttributes(node);
        return true;
    }

    // Names in no namespace, and every name and value within what the
    // store can hold. A prefix the document never declared is kept in the
    // name itself; the store reader refuses such a name as well.
    bool CheckNames(xmlNodePtr element) {
        if (element->ns || element->nsDef || names_.Of(element->name).prefixed) {
            Fail(element, ElementInANamespace(QualifiedName(element->name, element->ns)));
            return false;
        }
        for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
            const NameFacts::Facts& name = names_.Of(attr->name);
            // One set through the DOM is a plain attribute here, but written
            // to the store it declares a namespace the store refuses.
            if (name.declaresNamespace && !attr->ns) {
                Fail(element, ElementInANamespace(QualifiedName(element->name, element->ns)));
                return false;
            }
            AttributeFault fault;
            if (name.prefixed || attr->ns)
                fault = AttributeFault::InANamespace;
            else if (name.bytes > kMaxAttributeNameBytes)
                fault = AttributeFault::NameTooLong;
            else if (!AttributeTextFits(attr, &scratch_))
                fault = AttributeFault::TextTooLong;
            else
                continue;
            Fail(element,
                 AttributeRefusal(QualifiedName(attr->name, attr->ns), Where(element), fault));
            return false;
        }
        return true;
    }

    static std::string QualifiedName(const xmlChar* name, xmlNsPtr ns) {
        std::string qualified = reinterpret_cast<const char*>(name);
        if (ns && ns->prefix)
            qualified = reinterpret_cast<const char*>(ns->prefix) + (":" + qualified);
        return qualified;
    }

    void CheckRecursive(xmlNodePtr query) {
        std::string recursive;
        bool present = false;
        Note(ReadAttribute(query, "recursive", &recursive, &present));
        if (present && recursive != "true" && recursive != "false")
            Fail(query, Where(query) + " has recursive=" + Quoted(recursive) +
                            " (expected \"true\" or \"false\")");
    }

    // How messages name an element: its name, and the key it carries.
    std::string Where(xmlNodePtr element) {
        std::string where(NameOf(element));
        const ElementRule* rule = RuleOf(element);
        if (!rule || !rule->key)
            return where;
        std::string key;
        bool present = false;
        Note(ReadAttribute(element, rule->key, &key, &present));
        if (present)
            where += " " + Quoted(key);
        if (element->parent && element->parent != out_->root && !rule->holdsElements)
            where += " in " + Where(element->parent);
        return where;
    }

    void Note(HRESULT hr) {
        if (FAILED(hr))
            hr_ = hr;
    }

    // One mark for each element: the first reason found.
    void Fail(xmlNodePtr element, std::string desc) {
        if (!marked_.insert(element).second)
            return;
        out_->failures.push_back({element, std::move(desc), CFGMGR_E_BAD_XML});
    }

    CheckedSubmission* out_;
    size_t depth_ = 0;
    std::unordered_set<xmlNodePtr> marked_;
    NameFacts names_;
    std::string scratch_; // attribute text whose length needs its entities expanded
    HRESULT hr_ = S_OK;
};

} // namespace

HRESULT CheckSubmission(xmlNodePtr node, CheckedSubmission* out) {
    return Checker(out).Run(node);
}

} // namespace cfgmgr
} // namespace devplatform
