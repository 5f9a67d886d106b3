// Answers to queries: stored groups and parms as provisioning XML, secrets
// masked, built in a scratch document until they are placed.
#ifndef DEVPLATFORM_CFGMGR_ANSWER_H
#define DEVPLATFORM_CFGMGR_ANSWER_H

#include "settings_tree.h"
#include "vocabulary.h"

#include <devplatform/types.h>
#include <devplatform/xml_holders.h>

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// The stored top-level characteristic of that type; the connection
// manager's collections exist even when the store holds none of their
// entries. Null for a type the device does not know.
const Setting* FindQueried(const std::vector<Setting>& topLevel, std::string_view type);

class AnswerDocument {
public:
    struct Answer {
        xmlNodePtr query;
        xmlNodePtr answer; // a node of the scratch document, sharing the query's dictionary
    };

    // The stored group: everything below it when recursive, else its parms
    // and its groups without their contents. E_OUTOFMEMORY.
    HRESULT AddGroup(xmlNodePtr query, const Setting& group, bool recursive);
    HRESULT AddParm(xmlNodePtr query, const Setting& parm);
    // Nothing of that name is stored: the query's absent form, same name.
    HRESULT AddAbsent(xmlNodePtr query, const ElementRule& rule, const std::string& key);

    const std::vector<Answer>& answers() const { return answers_; }

private:
    // The names the answers of stored settings are made of, as the scratch
    // document's dictionary holds them: looked up once, not once per node.
    struct Names {
        const xmlChar* element;
        const xmlChar* key;
        const xmlChar* value;
    };

    xmlNodePtr Root(xmlDocPtr handed);
    Names InternedNames(const ElementRule& rule) const;
    xmlNodePtr BuildElement(const Setting& setting) const;
    xmlNodePtr BuildTree(const Setting& top, bool recursive) const;
    HRESULT Add(xmlNodePtr query, xmlNodePtr answer);
    template <class Build> HRESULT AddBuilt(xmlNodePtr query, Build build);

    XmlPtr<xmlDoc> scratch_;
    Names parm_{};
    Names characteristic_{};
    std::vector<Answer> answers_;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
