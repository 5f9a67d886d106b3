// Answers to queries: stored groups and parms as provisioning XML, secrets
// masked, built as trees of the queries' document without parent until they
// are placed.
#ifndef DEVPLATFORM_CFGMGR_ANSWER_H
#define DEVPLATFORM_CFGMGR_ANSWER_H

#include "settings_tree.h"
#include "vocabulary.h"

#include <devplatform/types.h>
#include <devplatform/xml_holders.h>

#include <libxml/tree.h>

#include <functional>
#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// The stored top-level characteristic of that type; the connection
// manager's collections exist even when the store holds none of their
// entries. Null for a type the device does not know.
const Setting* FindQueried(const std::vector<Setting>& topLevel, std::string_view type);

// Puts answer, a tree without parent of query's document that nothing else
// holds, in place of query.
typedef std::function<HRESULT(xmlNodePtr query, xmlNodePtr answer)> AnswerPlacer;

class AnswerDocument {
public:
    struct Answer {
        xmlNodePtr query;
        xmlNodePtr answer; // owned here until placed
    };

    AnswerDocument() = default;
    AnswerDocument(const AnswerDocument&) = delete;
    AnswerDocument& operator=(const AnswerDocument&) = delete;
    // Frees the answers not placed; their document must still be alive.
    ~AnswerDocument();

    // The stored group: everything below it when recursive, else its parms
    // and its groups without their contents. E_OUTOFMEMORY.
    HRESULT AddGroup(xmlNodePtr query, const Setting& group, bool recursive);
    HRESULT AddParm(xmlNodePtr query, const Setting& parm);
    // Nothing of that name is stored: the query's absent form, same name.
    HRESULT AddAbsent(xmlNodePtr query, const ElementRule& rule, const std::string& key);

    // Hands each answer in order to `place`; the first failure stops, and
    // the answers not yet placed stay here.
    HRESULT PlaceAll(const AnswerPlacer& place);

    const std::vector<Answer>& answers() const { return answers_; }

private:
    // The names the answers of stored settings are made of, as the
    // document's dictionary holds them: looked up once, not once per node.
    struct Names {
        const xmlChar* element;
        const xmlChar* key;
        const xmlChar* value;
    };

    void Prepare(xmlDocPtr doc);
    Names InternedNames(const ElementRule& rule) const;
    xmlNodePtr BuildElement(const Setting& setting) const;
    xmlNodePtr BuildTree(const Setting& top, bool recursive) const;
    template <class Build> HRESULT AddBuilt(xmlNodePtr query, Build build);

    xmlDocPtr doc_ = nullptr;
    Names parm_{};
    Names characteristic_{};
    std::vector<Answer> answers_;
    size_t placed_ = 0;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
