/*
 * Builds an XPath query one step at a time, with each name held apart from the template as the
 * literal for one %s. Every step works on a copy, so one path can be the start of several others.
 * Select passes the template and the literals to the library as pointers into the path's own
 * strings.
 */
#include "node_path.h"

#include "text.h"
#include "xpath_literal.h"

#include <devplatform/errors.h>

namespace cmquery {

NodePath::NodePath(const std::string& collectionType)
    : template_(u"/wap-provisioningdoc/characteristic[@type=%s]"), literals_{XPathLiteral(
                                                                       ToWide(collectionType))},
      text_(collectionType) {}

NodePath NodePath::Step(const char16_t* pattern, const std::string& literal,
                        const std::string& name) const {
    NodePath next = *this;
    // The pattern's one %s and its literal are both added at the end, so the nth %s belongs to the
    // nth literal.
    next.template_ += pattern;
    next.literals_.push_back(XPathLiteral(ToWide(literal)));
    next.text_ += "/" + name;
    return next;
}

NodePath NodePath::Characteristic(const std::string& type) const {
    return Step(u"/characteristic[@type=%s]", type, type);
}

NodePath NodePath::AnyCaseStep(const char16_t* element, const char16_t* attribute,
                               const std::string& name) const {
    // translate() lowers the document's side and the literal is folded beforehand: "Proxy" there
    // and "PROXY" here meet as "proxy".
    return Step((std::u16string(u"/") + element + u"[translate(@" + attribute +
                 u", \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\", \"abcdefghijklmnopqrstuvwxyz\")=%s]")
                    .c_str(),
                AsciiFolded(name), name);
}

NodePath NodePath::CharacteristicAnyCase(const std::string& type) const {
    return AnyCaseStep(u"characteristic", u"type", type);
}

NodePath NodePath::ParmAnyCase(const std::string& name) const {
    return AnyCaseStep(u"parm", u"name", name);
}

const WCHAR* NodePath::Template() const {
    return Wide(template_);
}

std::list<const WCHAR*> NodePath::Args() const {
    std::list<const WCHAR*> args;
    for (const std::u16string& literal : literals_)
        args.push_back(Wide(literal));
    return args;
}

ComPtr<IXMLDOMNode> NodePath::Select(CMQuery& query) const {
    LONG hr = S_OK;
    return ComPtr<IXMLDOMNode>(query.ExecuteXPathQuery(Template(), Args(), &hr));
}

} // namespace cmquery
