// The allocation-failure sweep: each operation is run once for every
// allocation it makes, with that allocation failing, until a run makes no
// failed allocation. libxml2's memory, the stand-in's and the C++ runtime's
// (operator new goes through the seam in this program) all count.
#include "dom_fixture.h"

#include "xmldom/xml_memory.h"

#include <libxml/parser.h>

#include <functional>

using namespace domtest;

namespace {

// Each operation first runs without a fault on a fresh document to record the expected XML, then
// repeats with its first, second, third and later allocation failing. A failing run must either
// report E_OUTOFMEMORY and leave the document as it was, or succeed with the full expected result.
// After every run the prepared references are dropped and the live counts compared with those
// taken at the start, so a leak shows up with the number of the run that caused it. The operations
// themselves are lambdas that also check their out parameters against the HRESULT.
struct Prepared {
    Ref<IXMLDOMDocument> doc;
    Ref<IXMLDOMNode> node;
};

struct Operation {
    const char* name;
    const char16_t* xpath; // the node prepared for the operation, if any
    // Runs while a fault is armed, so whatever it allocates counts towards the sweep, its own
    // helpers included.
    std::function<HRESULT(Prepared&)> run;
};

class AllocationSweepTest : public DomTest {
protected:
    // Called before the fault is armed, so loading the document and selecting the node never use
    // up a counted allocation.
    void Prepare(Prepared* p, const char16_t* xpath) {
        p->doc = NewDocument();
        ASSERT_EQ(S_OK, LoadInto(p->doc.get(), kProvisioning));
        if (xpath != nullptr)
            p->node = Select(xpath, p->doc.get());
    }

    void Sweep(const Operation& op) {
        SCOPED_TRACE(op.name);
        // Taken before any document is prepared, so every later comparison expects all of a run's
        // objects and blocks to be gone.
        const devplatform::LiveCounts live = devplatform::Live();
        const int64_t blocks = devplatform::dom::LiveXmlBlocks();
        std::u16string expected;
        {
            // The scope releases this fault-free run's document before the sweep starts.
            Prepared p;
            Prepare(&p, op.xpath);
            ASSERT_EQ(S_OK, op.run(p));
            expected = XmlOf(p.doc.get());
        }
        int failures = 0;
        // An operation with three allocations fails in runs 1, 2 and 3. Run 4 never reaches its
        // fault, sees no injected failure and ends the loop.
        for (uint64_t n = 1;; ++n) {
            ASSERT_LT(n, 100000u) << "the sweep does not end";
            Prepared p;
            Prepare(&p, op.xpath);
            // Serialising allocates, so the snapshot must be taken before the fault is armed.
            const std::u16string before = XmlOf(p.doc.get());
            devplatform::FailAllocation(n);
            HRESULT hr = op.run(p);
            // Read before the fault is cleared, and both calls come before the checks below, whose
            // own allocations must not fail or be counted.
            const uint64_t injected = devplatform::InjectedFailures();
            devplatform::ClearAllocationFault();
            if (injected == 0) {
                EXPECT_EQ(S_OK, hr) << "run " << n;
                break;
            }
            if (hr == E_OUTOFMEMORY) {
                ++failures;
                EXPECT_EQ(before, XmlOf(p.doc.get())) << "run " << n;
            } else {
                // The operation got over the failed allocation. It may then not return a partial
                // result, so the XML must equal that of the fault-free run.
                EXPECT_EQ(S_OK, hr) << "run " << n;
                EXPECT_EQ(expected, XmlOf(p.doc.get())) << "run " << n;
            }
            // Assigning an empty Prepared drops the document and node now. Otherwise they would
            // live to the end of the iteration and upset the counts.
            p = Prepared();
            EXPECT_EQ(live, devplatform::Live()) << "run " << n;
            EXPECT_EQ(blocks, devplatform::dom::LiveXmlBlocks()) << "run " << n;
        }
        // Catches a sweep that proves nothing, such as one where no failure ever reached the
        // caller.
        EXPECT_GT(failures, 0) << "no run reported running out of memory";
    }
};

// Checks made while a fault is armed must not allocate themselves.
HRESULT SelectNamed(IXMLDOMNode* from, BSTR query, const char16_t* name) {
    Ref<IXMLDOMNode> found;
    HRESULT hr = from->selectSingleNode(query, found.out());
    EXPECT_EQ(hr == S_OK, found.get() != nullptr);
    if (hr == S_OK) {
        Bstr got;
        hr = found->get_nodeName(got.out());
        if (hr == S_OK) {
            // Compares the raw characters because building a string could allocate. The extra one
            // takes in the terminator, so for "value" six units are compared and a longer name
            // starting the same way does not match.
            EXPECT_EQ(0, std::char_traits<char16_t>::compare(
                             name, reinterpret_cast<const char16_t*>(got.get()),
                             std::char_traits<char16_t>::length(name) + 1));
        }
    }
    return hr;
}

TEST_F(AllocationSweepTest, EveryOperationFailsCleanly) {
    // The strings are made up front so that the operations do not spend counted allocations on
    // their own arguments.
    Bstr replacement(u"<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
                     u"<parm name=\"Port\" value=\"8080\"/></characteristic>"
                     u"</wap-provisioningdoc>");
    Bstr wapQuery(u"//characteristic[@type=\"CM_GPRSEntries\"]/characteristic[@type=\"WAP\"]");
    Bstr parmQuery(u"./parm[@name=\"UserName\"]/@value");
    Bstr parmName(u"parm");
    Bstr valueName(u"value");
    Bstr newName(u"added");
    Bstr text(u"some text \u00e9");
    VARIANT textValue;
    VariantInit(&textValue);
    textValue.vt = VT_BSTR;
    // Borrows the string that text owns, so textValue is never cleared and text has to outlive the
    // sweeps.
    textValue.bstrVal = text.get();

    const Operation operations[] = {
        {"loadXML", nullptr,
         [&](Prepared& p) {
             VARIANT_BOOL parsed = VARIANT_FALSE;
             HRESULT hr = p.doc->loadXML(replacement.get(), &parsed);
             EXPECT_EQ(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, parsed);
             return hr;
         }},
        {"selectSingleNode", nullptr,
         [&](Prepared& p) { return SelectNamed(p.doc.get(), wapQuery.get(), u"characteristic"); }},
        {"selectSingleNode relative", u"//characteristic[@type=\"Internet\"]",
         [&](Prepared& p) { return SelectNamed(p.node.get(), parmQuery.get(), u"value"); }},
        {"createNode and appendChild", u"//characteristic[@type=\"WAP\"]",
         [&](Prepared& p) {
             Ref<IXMLDOMNode> made;
             HRESULT hr = p.doc->createNode(IntVariant(VT_UINT, NODE_ELEMENT), parmName.get(),
                                            nullptr, made.out());
             EXPECT_EQ(SUCCEEDED(hr), made.get() != nullptr);
             if (FAILED(hr))
                 return hr;
             Ref<IXMLDOMNode> appended;
             hr = p.node->appendChild(made.get(), appended.out());
             // Not conditional on hr: once made exists, every run is expected to get that same
             // object back, even one with a failed allocation.
             EXPECT_EQ(made.get(), appended.get());
             return hr;
         }},
        {"setAttribute new", u"//characteristic[@type=\"WAP\"]/parm",
         [&](Prepared& p) {
             return AsElement(p.node.get())->setAttribute(newName.get(), textValue);
         }},
        {"setAttribute replacing", u"//characteristic[@type=\"WAP\"]/parm",
         [&](Prepared& p) {
             // An integer has to be turned into text before it can be stored, which adds a
             // conversion to the path that the string case takes.
             return AsElement(p.node.get())->setAttribute(valueName.get(), IntVariant(VT_INT, -1));
         }},
        {"cloneNode and appendChild", u"//characteristic[@type=\"Internet\"]",
         [&](Prepared& p) {
             Ref<IXMLDOMNode> copy;
             HRESULT hr = p.node->cloneNode(VARIANT_TRUE, copy.out());
             EXPECT_EQ(SUCCEEDED(hr), copy.get() != nullptr);
             if (FAILED(hr))
                 return hr;
             Ref<IXMLDOMNode> parent;
             // Fetched after the clone, so a failure here leaves a detached copy that must be
             // freed with its reference, and a document that has not changed.
             hr = p.node->get_parentNode(parent.out());
             if (FAILED(hr))
                 return hr;
             return parent->appendChild(copy.get(), nullptr);
         }},
        {"getAttribute", u"//parm",
         [&](Prepared& p) {
             VARIANT value;
             VariantInit(&value);
             HRESULT hr = AsElement(p.node.get())->getAttribute(valueName.get(), &value);
             EXPECT_EQ(hr == S_OK ? VT_BSTR : VT_NULL, value.vt);
             // Frees the returned string, which would otherwise show up as a leak when Sweep
             // compares the counts.
             VariantClear(&value);
             return hr;
         }},
        {"get_xml", nullptr,
         [&](Prepared& p) {
             BSTR xml = nullptr;
             HRESULT hr = p.doc->get_xml(&xml);
             EXPECT_EQ(hr == S_OK, xml != nullptr);
             SysFreeString(xml);
             return hr;
         }},
    };
    for (const Operation& op : operations)
        Sweep(op);
}

} // namespace
