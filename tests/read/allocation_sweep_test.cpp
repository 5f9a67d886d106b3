/*
 * Runs each read operation again and again, failing a later allocation on each pass, and checks
 * that it ends in a permitted way, leaks nothing and leaves the document as it was. A table holds
 * the operations as lambdas returning a Result, with the endings allowed for each. RunWithFault
 * arms the fault, makes the call and turns a result or exception into one string, which the test
 * looks up in the row's set. The first pass that injects no fault ends the sweep, as n is then
 * past the operation's last allocation.
 */
#include "read_fixture.h"

#include <devplatform/control.h>
#include <devplatform/strsafe.h>

#include <iomanip>
#include <set>
#include <sstream>
#include <utility>

namespace {

using AllocationSweepTest = ReadTest;

// What an operation hands back; the sweep owns and releases it.
struct Result {
    HRESULT hr = S_OK;
    IXMLDOMNode* node = nullptr;
    WCHAR* text = nullptr;
};

using Operation = Result (*)(CMQuery& q, Args args);

struct SweepCase {
    const char* name;
    Operation run;
    std::set<std::string> endings; // every way the operation may end
};

const WCHAR* const kParm = W(u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]");
const WCHAR* const kParmValue = W(u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]/@value");
const char* const kHostXml = "node <parm name=\"Host\" value=\"home.example\"/>";

// The width and fill keep leading zeros, so S_FALSE gives 0x00000001; setw applies only to the
// next output and so stands after the prefix.
std::string Hex(HRESULT hr) {
    std::ostringstream os;
    os << "0x" << std::hex << std::setw(8) << std::setfill('0') << static_cast<uint32_t>(hr);
    return os.str();
}

// Expected endings and caught exceptions are both put together here, so one string comparison
// covers code, message and function.
std::string Thrown(HRESULT hr, const char* message, const char* function) {
    return Hex(hr) + " " + message + " " + function;
}

// How the call ended, read after the fault is cleared.
std::string Describe(const Result& r) {
    if (FAILED(r.hr))
        return "returned " + Hex(r.hr);
    if (r.text != nullptr)
        return "text " + Narrow(U(r.text));
    // Success with neither text nor node has its own ending, which no row of the sweep allows.
    if (r.node == nullptr)
        return "no node";
    Bstr xml;
    EXPECT_EQ(r.node->get_xml(xml.out()), S_OK);
    return "node " + Narrow(U(xml.get()));
}

// Runs op with the nth allocation failing; returns how it ended and whether
// a fault was injected. Nothing is allocated here while the fault is armed:
// the exception's texts are literals, kept by pointer.
std::pair<std::string, bool> RunWithFault(CMQuery& q, Operation op, uint64_t n,
                                          devplatform::FailMode mode) {
    // Built before the fault is armed, so that n counts only what the operation allocates.
    Args args{W(u"Home"), W(u"Host")};
    Result r;
    // Stays null unless a CSimpleExcept is caught, which is how the code below tells the endings
    // apart.
    const WCHAR* message = nullptr;
    const char* function = nullptr;
    bool badAlloc = false;
    devplatform::FailAllocation(n, mode);
    try {
        r = op(q, std::move(args));
    } catch (const CSimpleExcept& e) {
        r.hr = e.m_hr;
        message = e.m_pszMessage;
        function = e.m_pszFunction;
    } catch (const std::bad_alloc&) {
        badAlloc = true;
    }
    bool injected = devplatform::InjectedFailures() > 0;
    // The fault must be gone before the ending is put together: the strings and get_xml allocate,
    // and in the from-then-on mode they would fail too.
    devplatform::ClearAllocationFault();
    std::string ending;
    if (message != nullptr)
        ending = Thrown(r.hr, Narrow(U(message)).c_str(), function);
    else if (badAlloc)
        ending = "std::bad_alloc";
    else
        ending = Describe(r);
    // Released only now, because Describe still reads the node and the text.
    ReleaseInterface(&r.node);
    if (r.text != nullptr)
        LocalFree(r.text);
    return {ending, injected};
}

TEST_F(AllocationSweepTest, ReadsSurviveEveryAllocationFailure) {
    const std::string xpathOom =
        Thrown(E_OUTOFMEMORY, "XPath query failed", "CMQuery::ExecuteXPathQuery");
    const std::string xpathLost =
        Thrown(E_FAIL, "XPath query failed", "CMQuery::ExecuteXPathQuery");
    const std::string valueOom = Thrown(E_OUTOFMEMORY, "No value returned for returned node value",
                                        "CMQuery::QueryParamStrValue");
    const std::string copyOom =
        Thrown(E_OUTOFMEMORY, "Out of memory", "CMQuery::QueryParamStrValue");
    // A lost attribute-name BSTR asks for an attribute the element lacks.
    const std::string nameLost =
        Thrown(E_FAIL, "Unexpected parameter type", "CMQuery::QueryParamStrValue");
    // The document layer reports every failure by its HRESULT; the public
    // operations let std::bad_alloc from their argument-list copies through.
    const SweepCase cases[] = {
        {"document layer selection",
         [](CMQuery& q, Args args) {
             Result r;
             // The util takes the template's length apart from its text, and hands the node back
             // through the pointer, with failures as the HRESULT.
             r.hr = q.m_pUtil->ExecuteXPathQuery(&r.node, static_cast<ULONG>(lstrlenW(kParm)),
                                                 kParm, std::move(args));
             return r;
         },
         {kHostXml, "returned " + Hex(E_OUTOFMEMORY), "returned " + Hex(E_FAIL)}},
        {"ExecuteXPathQuery",
         [](CMQuery& q, Args args) {
             Result r;
             // If the call throws, this value is lost with r, and RunWithFault takes the code from
             // the exception instead.
             LONG hr = S_OK;
             r.node = q.ExecuteXPathQuery(kParm, std::move(args), &hr);
             r.hr = hr;
             return r;
         },
         {kHostXml, xpathOom, xpathLost, "std::bad_alloc"}},
        {"QueryParamStrValue, value form",
         [](CMQuery& q, Args args) {
             Result r;
             r.text = q.QueryParamStrValue(kParmValue, std::move(args));
             return r;
         },
         {"text home.example", xpathOom, xpathLost, valueOom, copyOom, "std::bad_alloc"}},
        {"QueryParamStrValue, attribute form",
         [](CMQuery& q, Args args) {
             Result r;
             r.text = q.QueryParamStrValue(kParm, std::move(args), const_cast<WCHAR*>(W(u"value")));
             return r;
         },
         {"text home.example", xpathOom, xpathLost, valueOom, copyOom, nameLost, "std::bad_alloc"}},
    };
    SetMask(0);
    for (const SweepCase& c : cases) {
        // Once lets the allocations after the nth succeed; FromThenOn also fails those made while
        // the operation is cleaning up or reporting the error.
        for (devplatform::FailMode mode :
             {devplatform::FailMode::Once, devplatform::FailMode::FromThenOn}) {
            std::set<std::string> seen;
            uint64_t n = 1;
            for (;; ++n) {
                SCOPED_TRACE(testing::Message()
                             << c.name
                             << (mode == devplatform::FailMode::Once ? ", once" : ", from then on")
                             << ", allocation " << n);
                // A new query object for each pass keeps the effects of one fault out of the next,
                // and its own allocations happen before the fault is armed.
                CMQuery q(W(u"CM_GPRSEntries"));
                const std::string document = DocumentXml(q);
                // Taken when q already exists, so q's own objects are in both counts and only what
                // the operation leaves behind makes a difference.
                devplatform::LiveCounts before = devplatform::Live();
                std::pair<std::string, bool> run = RunWithFault(q, c.run, n, mode);
                seen.insert(run.first);
                EXPECT_EQ(c.endings.count(run.first), 1u) << run.first;
                EXPECT_EQ(devplatform::Live(), before) << "nothing leaked";
                EXPECT_EQ(DocumentXml(q), document) << "document unchanged";
                // Without an injected fault the operation made fewer than n allocations: one that
                // makes five is hit in passes 1 to 5 and runs undisturbed in pass 6. That last
                // pass must therefore give the normal result.
                if (!run.second) {
                    EXPECT_TRUE(run.first == kHostXml || run.first == "text home.example")
                        << run.first;
                    break;
                }
            }
            SCOPED_TRACE(c.name);
            // If n were still 1, the very first pass would have met no allocation and the sweep
            // would have proved nothing.
            EXPECT_GT(n, 1u) << "the operation allocates";
            // The first form is the exception of the public operations, the second the HRESULT of
            // the document layer.
            EXPECT_TRUE(seen.count(xpathOom) || seen.count("returned " + Hex(E_OUTOFMEMORY)))
                << "the selection reported running out of memory";
        }
    }
}

} // namespace
