// Parses a document through the stand-in's memory and drops it: a memory
// checker must report the document's blocks as lost.
#include <devplatform/control.h>

#include <libxml/parser.h>

#include <cstdio>

int main() {
    const char text[] = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"/>"
                        "</wap-provisioningdoc>";
    xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, nullptr, nullptr, XML_PARSE_NONET);
    std::printf("%s\n", devplatform::Describe(devplatform::Live()).c_str());
    return doc ? 0 : 1;
}
