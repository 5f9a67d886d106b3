// XPath 1.0 selection for one document: the evaluation context and the
// most recently compiled expressions are kept, so a repeated selection
// neither re-creates the context nor re-compiles its expression.
#ifndef DEVPLATFORM_XMLDOM_XPATH_CACHE_H
#define DEVPLATFORM_XMLDOM_XPATH_CACHE_H

#include <devplatform/types.h>
#include <devplatform/xml_holders.h>

#include <array>
#include <cstddef>
#include <string>

namespace devplatform {
namespace dom {

class XPathCache {
public:
    explicit XPathCache(xmlDocPtr doc) : doc_(doc) {}
    XPathCache(const XPathCache&) = delete;
    XPathCache& operator=(const XPathCache&) = delete;

    // The first node in document order that expression, evaluated with
    // context as its context node, selects: S_OK and the node; S_FALSE
    // and null when none; E_FAIL for an empty or malformed expression or
    // a result that is not a node-set; E_NOTIMPL when the first node is
    // a namespace node; E_OUTOFMEMORY. Throws std::bad_alloc.
    HRESULT SelectFirst(xmlNodePtr context, const std::string& expression, xmlNodePtr* found);

private:
    struct Compiled {
        std::string expression;
        XmlPtr<xmlXPathCompExpr> program;
    };
    static constexpr size_t kCompiledKept = 16;

    HRESULT Context(xmlXPathContextPtr* context);
    HRESULT Program(const std::string& expression, xmlXPathCompExprPtr* program);

    xmlDocPtr doc_;
    XmlPtr<xmlXPathContext> context_;
    std::array<Compiled, kCompiledKept> compiled_;
    size_t nextSlot_ = 0;
};

} // namespace dom
} // namespace devplatform

#endif
