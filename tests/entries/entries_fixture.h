// Shared pieces of the entry suites: a working document of the test's own,
// builders for the compact XML the DOM writes, and the trace lines of the
// entry operations.
#ifndef TESTS_ENTRIES_ENTRIES_FIXTURE_H
#define TESTS_ENTRIES_ENTRIES_FIXTURE_H

#include "library/library_fixture.h"

#include <string>

// Compact provisioning XML as the DOM writes it. Types and values are
// written already escaped for an attribute.
std::string Root(const std::string& body);
std::string Char(const std::string& type, const std::string& body = "");
std::string Parm(const std::string& name, const std::string& value);
std::string Mark(const std::string& type);

// ASCII text as 16-bit text.
std::u16string Wide(const std::string& text);

using EntriesTest = LibraryTest;

// The working document of q as XML text.
std::string DocumentXml(const CMQuery& q);
// Replaces the working document of q by xml, and checks it reads back
// exactly (so expected texts can be built from the same pieces).
void LoadDocument(const CMQuery& q, const std::string& xml);

bool IsDebugCheck(const std::u16string& line);
// Number of DEBUGCHK lines among lines.
size_t DebugChecks(const Lines& lines);

// The values of a provisioning XML text (the store's), selected by XPath.
class XmlReader {
public:
    explicit XmlReader(const std::string& xml);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;
    // Whether the expression selects a node.
    bool Has(const std::u16string& xpath) const;
    // The value of the selected attribute; "(none)" when nothing is selected.
    std::string Value(const std::u16string& xpath) const;

private:
    IXMLDOMDocument* doc_;
};

#endif
