#include "xpath_cache.h"

#include "dom_text.h"
#include "tree_walk.h"
#include "../internal/quiet_errors.h"
#include "../internal/xml_memory.h"

#include <devplatform/errors.h>

#include <libxml/xpathInternals.h>

#include <utility>

namespace devplatform {
namespace dom {
namespace {

void IgnoreXPathError(void*, xmlErrorPtr) {}

// The first node a DOM user may hold, in document order; null if none.
// Only a node that would come first is checked.
xmlNodePtr FirstInDocumentOrder(xmlNodeSetPtr nodes) {
    xmlNodePtr first = nullptr;
    for (int i = 0; i < nodes->nodeNr; ++i) {
        xmlNodePtr node = nodes->nodeTab[i];
        if (first != nullptr && xmlXPathCmpNodes(first, node) != -1)
            continue;
        if (node->type == XML_NAMESPACE_DECL || ReachableWithAncestors(node))
            first = node;
    }
    return first;
}

} // namespace

HRESULT XPathCache::Context(xmlXPathContextPtr* context) {
    if (context_ == nullptr) {
        // Creating a context registers the core functions; a registration
        // that ran out of memory is dropped silently, so such a context is
        // not kept.
        AllocWatch watch;
        XmlPtr<xmlXPathContext> made(xmlXPathNewContext(doc_));
        // The context keeps the objects an evaluation drops for the next
        // one: a predicate tested on every candidate allocates no more.
        if (made == nullptr || xmlXPathContextSetCache(made.get(), 1, -1, 0) != 0 || watch.Failed())
            return E_OUTOFMEMORY;
        made->error = IgnoreXPathError;
        context_ = std::move(made);
    }
    *context = context_.get();
    return S_OK;
}

HRESULT XPathCache::Program(const std::string& expression, xmlXPathCompExprPtr* program) {
    for (const Compiled& entry : compiled_) {
        if (entry.program != nullptr && entry.expression == expression) {
            *program = entry.program.get();
            return S_OK;
        }
    }
    AllocWatch watch;
    XmlPtr<xmlXPathCompExpr> made;
    {
        // libxml2 2.9 leaks the pattern it compiles a plain path into when
        // an allocation there fails: the refusal is noted, the memory served.
        SoftFailScope soft;
        made.reset(xmlXPathCtxtCompile(context_.get(), XmlChars(expression)));
    }
    xmlResetError(&context_->lastError);
    if (watch.Failed())
        return E_OUTOFMEMORY;
    if (made == nullptr)
        return E_FAIL;
    std::string key = expression;
    Compiled& slot = compiled_[nextSlot_];
    nextSlot_ = (nextSlot_ + 1) % kCompiledKept;
    slot.program = std::move(made);
    slot.expression = std::move(key);
    *program = slot.program.get();
    return S_OK;
}

HRESULT XPathCache::SelectFirst(xmlNodePtr context, const std::string& expression,
                                xmlNodePtr* found) {
    *found = nullptr;
    if (expression.empty())
        return E_FAIL;
    QuietErrors quiet;
    xmlXPathContextPtr evaluation = nullptr;
    HRESULT hr = Context(&evaluation);
    if (FAILED(hr))
        return hr;
    xmlXPathCompExprPtr program = nullptr;
    hr = Program(expression, &program);
    if (FAILED(hr))
        return hr;
    evaluation->node = context;
    AllocWatch watch;
    XmlPtr<xmlXPathObject> result;
    {
        SoftFailScope soft;
        result.reset(xmlXPathCompiledEval(program, evaluation));
    }
    evaluation->node = nullptr;
    xmlResetError(&evaluation->lastError);
    if (watch.Failed())
        return E_OUTOFMEMORY;
    if (result == nullptr || result->type != XPATH_NODESET)
        return E_FAIL;
    if (result->nodesetval == nullptr || result->nodesetval->nodeNr == 0)
        return S_FALSE;
    xmlNodePtr first = FirstInDocumentOrder(result->nodesetval);
    if (first == nullptr)
        return S_FALSE;
    // Namespace nodes in a result are copies that die with it.
    if (first->type == XML_NAMESPACE_DECL)
        return E_NOTIMPL;
    *found = first;
    return S_OK;
}

} // namespace dom
} // namespace devplatform
