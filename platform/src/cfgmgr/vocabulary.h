// The provisioning vocabulary, one row per element: where it may stand in a
// request and in the store, what it does, and how answers and refusals
// name it. The submission checker, the store readers, the processing and
// the answers all read this table.
#ifndef DEVPLATFORM_CFGMGR_VOCABULARY_H
#define DEVPLATFORM_CFGMGR_VOCABULARY_H

#include <string>
#include <string_view>

namespace devplatform {
namespace cfgmgr {

// Where an element stands: as the document's root, directly under the
// root, or inside a characteristic.
enum Place : unsigned { kAsRoot = 1u, kTopLevel = 2u, kNested = 4u };

enum class Action {
    Document,    // the root
    Group,       // merged into the stored group, created if missing
    SetParm,     // sets one setting of its group
    QueryGroup,  // replaced by the stored group
    QueryParm,   // replaced by the stored parm
    RemoveGroup, // removes the named group (at the top: every entry of it)
    RemoveParm,  // removes the named parm
    Answer,      // only ever part of an answer
};

struct ElementRule {
    const char* name;
    const char* key;    // the attribute naming what it acts on; null for the root
    const char* value;  // the attribute holding a setting's value, or null
    unsigned inRequest; // places a request may hold it
    unsigned inStore;   // places the store may hold it
    bool holdsElements; // may contain elements
    Action action;
    const char* absent; // a query's answer when nothing of that name is stored
    const char* error;  // the element's name in a refusal; null when it has none
};

// The row of an element name (names are case-sensitive, as XML's are),
// or null for an element outside the vocabulary.
const ElementRule* RuleFor(const char* name);

extern const ElementRule& kDocumentRule;
extern const ElementRule& kCharacteristicRule;
extern const ElementRule& kParmRule;

// How both readers word what they refuse. `where` and `of` name elements as
// each reader names them (by name and key, and a parm by its group too).
std::string NotAllowedIn(std::string_view element, const std::string& where);
std::string WithoutKeyIn(const ElementRule& rule, const std::string& where);
// Text in an element that holds elements; anything in one that holds none.
std::string UnwantedContent(const ElementRule& rule, const std::string& where);
std::string ElementInANamespace(std::string_view element);
enum class AttributeFault { InANamespace, NameTooLong, TextTooLong };
std::string AttributeRefusal(std::string_view attribute, const std::string& of,
                             AttributeFault fault);

// Text from a document as a refusal may show it: control characters as
// "\x1B", backslashes doubled, cut after a bounded length ("..." marks the
// cut). Throws std::bad_alloc.
std::string Shortened(std::string_view text);
// The same in double quotes, which are escaped too.
std::string Quoted(std::string_view text);

} // namespace cfgmgr
} // namespace devplatform

#endif
