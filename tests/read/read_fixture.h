// Fixture of the read suites: a small GPRS collection whose entries hold
// parameters with and without a value, an empty value, percent signs in
// names and a nested characteristic.
#ifndef TESTS_READ_READ_FIXTURE_H
#define TESTS_READ_READ_FIXTURE_H

#include "library/library_fixture.h"

#include <string>

extern const char kReadStore[];

class ReadTest : public LibraryTest {
protected:
    void SetUp() override;
};

// The working document as text.
std::string DocumentXml(const CMQuery& q);
// The node an XPath selects straight from the document node (caller
// releases), or null.
IXMLDOMNode* SelectDirect(const CMQuery& q, const char16_t* xpath);

// Takes the document object away from a query object for one scope, so the
// object can still be destroyed normally.
class DocumentObjectAway {
public:
    explicit DocumentObjectAway(CMQuery& q) : q_(q), util_(q.m_pUtil) { q_.m_pUtil = nullptr; }
    ~DocumentObjectAway() { q_.m_pUtil = util_; }
    DocumentObjectAway(const DocumentObjectAway&) = delete;
    DocumentObjectAway& operator=(const DocumentObjectAway&) = delete;

private:
    CMQuery& q_;
    ConfigMgrUtil_t* util_;
};

#endif
