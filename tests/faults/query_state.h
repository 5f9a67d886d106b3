// Fresh states for the sweeps of CMQuery: the settings store in memory, a
// working document built from it, and holders for what an operation hands
// back. Each is made outside the fault and released after the checks.
#ifndef TESTS_FAULTS_QUERY_STATE_H
#define TESTS_FAULTS_QUERY_STATE_H

#include "library/library_fixture.h"

#include <optional>
#include <string>

namespace faults {

std::string DocumentXml(const CMQuery& q);
std::string StoreText();
// text with its one occurrence of from replaced by to.
std::string Replaced(const std::string& text, const std::string& from, const std::string& to);

// The store holds Xml; nothing is built yet.
template <const char* Xml> struct StoreOf {
    StoreOf() {
        EXPECT_EQ(devplatform::UseMemoryStore(Xml), S_OK);
        store = StoreText();
    }
    std::string store; // the store's text before the operation
    std::optional<CMQuery> query;
};

// A working document for the collection Type over the store Xml.
template <const char* Xml, const char16_t* Type> struct QueryOf : StoreOf<Xml> {
    QueryOf() {
        this->query.emplace(W(Type));
        document = DocumentXml(*this->query);
    }
    std::string document; // the working document before the operation
    // The second object of a copy or an assignment.
    std::optional<CMQuery> other;
    ComPtr<IXMLDOMNode> node;
    HeapPtr<WCHAR> text;
};

extern const char16_t kGprsType[];
extern const char16_t kProxyType[];
// A proxy entry holding a collection of its own, which no top-level
// collection of that type exists for.
extern const char kNestedStore[];

using GprsQuery = QueryOf<kFixtureStore, kGprsType>;
using NestedQuery = QueryOf<kNestedStore, kProxyType>;

} // namespace faults

#endif
