// A node of the working document named step by step from its collection:
// the tool's own query template, every name in it an XPath literal.
#ifndef CMQUERY_NODE_PATH_H
#define CMQUERY_NODE_PATH_H

#include "owners.h"

#include <jxconnmgrutils.h>

#include <list>
#include <string>
#include <vector>

namespace cmquery {

class NodePath {
public:
    // The collection's characteristic at the top of the document.
    explicit NodePath(const std::string& collectionType);

    // A characteristic of that type, or a "parm" of that name, right under
    // this node; AnyCase compares the name without regard to ASCII case, as
    // the device compares names.
    NodePath Characteristic(const std::string& type) const;
    NodePath CharacteristicAnyCase(const std::string& type) const;
    NodePath ParmAnyCase(const std::string& name) const;

    // "CM_GPRSEntries/Example Internet/DevSpecificCellular", for messages.
    const std::string& Text() const { return text_; }

    // The template and its arguments, valid while this path lives.
    const WCHAR* Template() const;
    std::list<const WCHAR*> Args() const;

    // The first matching node, or null when there is none. Failures of the
    // library throw CSimpleExcept.
    ComPtr<IXMLDOMNode> Select(CMQuery& query) const;

private:
    // `literal` fills the pattern's %s; `name` is the step in Text().
    NodePath Step(const char16_t* pattern, const std::string& literal,
                  const std::string& name) const;
    NodePath AnyCaseStep(const char16_t* element, const char16_t* attribute,
                         const std::string& name) const;

    std::u16string template_;
    std::vector<std::u16string> literals_;
    std::string text_;
};

} // namespace cmquery

#endif
