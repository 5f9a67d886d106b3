// Owners for libxml2's objects, for the stand-in, its tests and the
// benchmarks' direct baseline (the device library never sees libxml2): each
// frees its object once, with libxml2's release for that type.
#ifndef DEVPLATFORM_XML_HOLDERS_H
#define DEVPLATFORM_XML_HOLDERS_H

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>

namespace devplatform {

struct XmlFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
    // A parser goes with the document it still holds (a SAX parse's own).
    void operator()(xmlParserCtxt* parser) const {
        if (parser->myDoc != nullptr)
            xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
    void operator()(xmlXPathCompExpr* program) const { xmlXPathFreeCompExpr(program); }
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
    void operator()(xmlChar* text) const { xmlFree(text); }
};

template <class T> using XmlPtr = std::unique_ptr<T, XmlFree>;

} // namespace devplatform

#endif
