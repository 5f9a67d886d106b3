// Finding what the user named in the working document; what is missing is
// reported by name.
#ifndef CMQUERY_LOOKUP_H
#define CMQUERY_LOOKUP_H

#include "node_path.h"
#include "parameter_path.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace cmquery {

// Throws UsageError when a name given as the operand `operand` ("ENTRY")
// holds a control character the device cannot store: no name there has one,
// and a query for it only fails. Called before the store is opened.
void RequireStorableName(const char* operand, const std::string& name);
// The same for the first operands, each named by `names` in turn; operands
// not given are not asked for.
void RequireStorableNames(const std::vector<std::string>& operands,
                          std::initializer_list<const char*> names);

// Each throws NotFoundError naming the missing part and how to see what is
// there. Collections and entries are found as the device finds them,
// without regard to ASCII case (the exact spelling first; two others are
// refused), and the names given take the stored spelling.
ComPtr<IXMLDOMNode> RequireRoot(CMQuery& query);
ComPtr<IXMLDOMNode> RequireCollection(CMQuery& query, std::string* type);
ComPtr<IXMLDOMNode> RequireEntry(CMQuery& query, std::string* type, std::string* entry);

// Throws ToolError when the entry is there; `operand` names the operand
// that gave the name ("NEW").
void RefuseExistingEntry(CMQuery& query, const std::string& type, const std::string& entry,
                         const char* operand);

// The path to a nested characteristic of an entry.
NodePath GroupPath(const std::string& type, const std::string& entry,
                   const std::vector<std::string>& groups);

// Where a parameter lives: the characteristic above it and its own name,
// as they are held where they exist.
struct ParameterPlace {
    NodePath parent;
    std::string name;
    std::vector<std::string> groups; // the characteristics between entry and parm, as held
    std::string type;                // the collection
    std::string entry;               // the entry under it
};

// PARAM as `ParseParameterPath` reads it: the entry and every nested
// characteristic must exist; the parameter itself need not.
ParameterPlace LocateParameter(CMQuery& query, std::string type, std::string entry,
                               const std::string& param);
// The place's PARAM as `show` names it. Asked only where it is shown: it
// selects again to find the plainest spelling that reads back.
std::string ShownPath(CMQuery& query, const ParameterPlace& place);

// The "parm" element itself, which must exist.
ComPtr<IXMLDOMNode> RequireParameter(CMQuery& query, const ParameterPlace& place);

} // namespace cmquery

#endif
