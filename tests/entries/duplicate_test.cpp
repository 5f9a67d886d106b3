// Copying an entry of a collection under a new name, against a working
// document of the test's own.
#include "entries_fixture.h"

#include <devplatform/control.h>

namespace {

using DuplicateTest = EntriesTest;

// The function named in failures that DuplicateConfigNode raises itself. A failing selection names
// CMQuery::ExecuteXPathQuery instead.
const char* const kDuplicate = "CMQuery::DuplicateConfigNode";

// Holds a parm with an empty value and one with no value at all, two forms that a copy must not
// merge, and a nested characteristic that needs a deep copy.
const std::string kInternetBody = Parm("UserName", "alice") + Parm("Empty", "") +
                                  "<parm name=\"NoValue\"/>" +
                                  Char("DevSpecificCellular", Parm("APN", "internet.example.com"));
// Each entry serves a case below: twins for the choice among equal names, an empty name, each mix
// of quotes, and a name that would change the selection if it were pasted in unquoted. The mark at
// the end shows that copies are placed after it.
const std::string kGprsBody =
    Char("Internet", kInternetBody) + Char("Twin", Parm("Order", "first")) +
    Char("Twin", Parm("Order", "second")) + Char("", Parm("Order", "unnamed")) +
    Char("Say &quot;hi&quot;", Parm("Quote", "double")) + Char("It's", Parm("Quote", "single")) +
    Char("&quot;It's&quot;", Parm("Quote", "both")) +
    Char("x&quot;] | //characteristic[@type=&quot;Internet", Parm("Quote", "injected")) +
    Mark("Gone");
// Collections nested inside an entry. The source selection searches at any depth and finds their
// entries, but the copy goes to a collection at the top level.
const std::string kProxy =
    Char("CM_ProxyEntries",
         Char("HTTP-Work", Parm("Proxy", "proxy.example.com:8080") +
                               Char("CM_GPRSEntries", Char("Nested", Parm("Where", "deep"))) +
                               Char("CM_Networks", Char("Office", Parm("Where", "office")))));
// Content of a collection whose own type holds both kinds of quote, so the collection name needs
// the same quoting as the source name.
const std::string kQuotedBody = Char("Entry", Parm("In", "quoted"));
const std::string kQuoted = Char("Q&quot;'s", kQuotedBody);
const std::string kDupDoc = Root(Char("CM_GPRSEntries", kGprsBody) + kProxy + kQuoted);

// The expected document when the copy becomes the last child of the top-level GPRS collection.
std::string WithGprsCopy(const std::string& copy) {
    return Root(Char("CM_GPRSEntries", kGprsBody + copy) + kProxy + kQuoted);
}

std::string WithQuotedCopy(const std::string& copy) {
    return Root(Char("CM_GPRSEntries", kGprsBody) + kProxy + Char("Q&quot;'s", kQuotedBody + copy));
}

// The expected document when the collection had to be created: it follows all the others and holds
// just the copy.
std::string WithNewCollection(const std::string& type, const std::string& copy) {
    return Root(Char("CM_GPRSEntries", kGprsBody) + kProxy + kQuoted + Char(type, copy));
}

// Builds the expected selection from two finished XPath literals, quotes included.
// "CM_GPRSEntries" and "Internet" give
// //characteristic[@type="CM_GPRSEntries"]/characteristic[@type="Internet"], where the leading //
// matches at any depth.
std::u16string DupXPath(const std::u16string& typeLiteral, const std::u16string& sourceLiteral) {
    return u"//characteristic[@type=" + typeLiteral + u"]/characteristic[@type=" + sourceLiteral +
           u"]";
}

// One call with its expected trace, failure and document. A null name is passed on as a null
// pointer.
struct DupCase {
    const char* name;
    const char16_t* collection;
    const char16_t* source;
    const char16_t* destination;
    std::u16string xpath; // empty when no selection runs
    // Equals kSucceeds when no exception is expected.
    ExceptionFields failure;
    std::string after; // the working document after success
};

// Stands for "no exception". The tests recognise it by its S_OK or by comparing all the fields.
const ExceptionFields kSucceeds = {S_OK, u"", ""};

// Converts the names and calls the method, letting nulls through so that its own argument checks
// are reached.
void Duplicate(CMQuery& q, const DupCase& c) {
    q.DuplicateConfigNode(c.collection ? W(c.collection) : nullptr,
                          c.source ? W(c.source) : nullptr,
                          c.destination ? W(c.destination) : nullptr);
}

// The copy is appended even if its new name is already taken, so duplicates of a name are legal.
// With all three names null the failure speaks of the source, so that check is the first to
// report.
TEST_F(DuplicateTest, CopiesSelectsAndRefusesAsEachCaseSays) {
    // The selection itself succeeds and finds nothing, so the exception comes from
    // DuplicateConfigNode and not from the query function.
    const ExceptionFields noNode = {E_INVALIDARG, u"Query node does not exist", kDuplicate};
    const std::u16string gprs = u"\"CM_GPRSEntries\"";
    // The expected literals follow from the quotes in a name. Double quotes enclose it by default,
    // single quotes if it contains a double one. With both kinds it is split for concat: a name
    // made of a double quote, It's and another double quote becomes '"', "It's" and '"'. No escape
    // is possible, since XPath 1.0 literals have none.
    const DupCase cases[] = {
        {"every parm and nested characteristic, after the earlier mark", u"CM_GPRSEntries",
         u"Internet", u"Internet2", DupXPath(gprs, u"\"Internet\""), kSucceeds,
         WithGprsCopy(Char("Internet2", kInternetBody))},
        {"two sources of one name: the first", u"CM_GPRSEntries", u"Twin", u"Twin3",
         DupXPath(gprs, u"\"Twin\""), kSucceeds,
         WithGprsCopy(Char("Twin3", Parm("Order", "first")))},
        {"destination equal to the source", u"CM_GPRSEntries", u"Internet", u"Internet",
         DupXPath(gprs, u"\"Internet\""), kSucceeds, WithGprsCopy(Char("Internet", kInternetBody))},
        {"destination equal to another entry", u"CM_GPRSEntries", u"Internet", u"Twin",
         DupXPath(gprs, u"\"Internet\""), kSucceeds, WithGprsCopy(Char("Twin", kInternetBody))},
        {"empty source name", u"CM_GPRSEntries", u"", u"Unnamed", DupXPath(gprs, u"\"\""),
         kSucceeds, WithGprsCopy(Char("Unnamed", Parm("Order", "unnamed")))},
        {"empty destination", u"CM_GPRSEntries", u"Twin", u"", DupXPath(gprs, u"\"Twin\""),
         kSucceeds, WithGprsCopy(Char("", Parm("Order", "first")))},
        {"double quote in the names", u"CM_GPRSEntries", u"Say \"hi\"", u"Hi \"2\"",
         DupXPath(gprs, u"'Say \"hi\"'"), kSucceeds,
         WithGprsCopy(Char("Hi &quot;2&quot;", Parm("Quote", "double")))},
        {"single quote in the source", u"CM_GPRSEntries", u"It's", u"Single",
         DupXPath(gprs, u"\"It's\""), kSucceeds,
         WithGprsCopy(Char("Single", Parm("Quote", "single")))},
        {"both quotes in the source", u"CM_GPRSEntries", u"\"It's\"", u"Both",
         DupXPath(gprs, u"concat('\"',\"It's\",'\"')"), kSucceeds,
         WithGprsCopy(Char("Both", Parm("Quote", "both")))},
        {"a name that reads as more XPath", u"CM_GPRSEntries",
         u"x\"] | //characteristic[@type=\"Internet", u"Injected",
         DupXPath(gprs, u"'x\"] | //characteristic[@type=\"Internet'"), kSucceeds,
         WithGprsCopy(Char("Injected", Parm("Quote", "injected")))},
        {"source under a nested collection", u"CM_GPRSEntries", u"Nested", u"Nested2",
         DupXPath(gprs, u"\"Nested\""), kSucceeds,
         WithGprsCopy(Char("Nested2", Parm("Where", "deep")))},
        {"collection only nested: created at the top", u"CM_Networks", u"Office", u"Office2",
         DupXPath(u"\"CM_Networks\"", u"\"Office\""), kSucceeds,
         WithNewCollection("CM_Networks", Char("Office2", Parm("Where", "office")))},
        {"both quotes in the collection", u"Q\"'s", u"Entry", u"Entry2",
         DupXPath(u"concat(\"Q\",'\"',\"'s\")", u"\"Entry\""), kSucceeds,
         WithQuotedCopy(Char("Entry2", Parm("In", "quoted")))},
        {"no such source", u"CM_GPRSEntries", u"Nobody", u"X", DupXPath(gprs, u"\"Nobody\""),
         noNode, kDupDoc},
        {"no such collection", u"CM_PPPEntries", u"Internet", u"X",
         DupXPath(u"\"CM_PPPEntries\"", u"\"Internet\""), noNode, kDupDoc},
        {"entry of another collection", u"CM_ProxyEntries", u"Internet", u"X",
         DupXPath(u"\"CM_ProxyEntries\"", u"\"Internet\""), noNode, kDupDoc},
        {"empty collection", u"", u"Internet", u"X", DupXPath(u"\"\"", u"\"Internet\""), noNode,
         kDupDoc},
        {"all three null",
         nullptr,
         nullptr,
         nullptr,
         u"",
         {E_INVALIDARG, u"CM Source node", kDuplicate},
         kDupDoc},
        {"source null",
         u"CM_GPRSEntries",
         nullptr,
         u"X",
         u"",
         {E_INVALIDARG, u"CM Source node", kDuplicate},
         kDupDoc},
        {"destination null",
         u"CM_GPRSEntries",
         u"Internet",
         nullptr,
         u"",
         {E_INVALIDARG, u"CM Destination node", kDuplicate},
         kDupDoc},
        {"collection null",
         nullptr,
         u"Internet",
         u"X",
         u"",
         {E_INVALIDARG, u"CM characteristic node", kDuplicate},
         kDupDoc},
    };
    CMQuery q(W(u"CM_GPRSEntries"));
    for (const DupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have added a copy, so each one starts from the full document
        // again.
        LoadDocument(q, kDupDoc);
        const uint64_t exchanges = devplatform::ExchangeCount();
        RestartCapture();
        const bool succeeds = c.failure.hr == S_OK;
        if (succeeds) {
            // Caught by hand so that the report shows the message and the HRESULT of an unexpected
            // exception.
            try {
                Duplicate(q, c);
            } catch (const CSimpleExcept& e) {
                ADD_FAILURE() << "threw " << Narrow(U(e.m_pszMessage)) << " 0x" << std::hex
                              << e.m_hr;
            }
        } else {
            EXPECT_EQ(CatchFields([&] { Duplicate(q, c); }), c.failure);
        }

        // A null name stops right after this line, without even a throw line. Once a selection
        // runs, its three lines follow, and the last line tells success from failure.
        Lines expected = {kDupEnter};
        if (!c.xpath.empty())
            expected.insert(expected.end(), {kExecEnter, InfoLine(c.xpath), kExecLeave,
                                             succeeds ? kDupLeave : kDupThrow});
        EXPECT_EQ(Captured(), expected);
        EXPECT_EQ(DocumentXml(q), c.after);
        // A success submits exactly once, a refusal not at all.
        EXPECT_EQ(devplatform::ExchangeCount(), exchanges + (succeeds ? 1 : 0));
        if (succeeds) {
            // The whole working document is submitted, not just the new entry.
            EXPECT_EQ(devplatform::LastSubmittedXml(), c.after);
        }
    }
}

// Like DupCase, but with narrow strings that are widened for each case. The trace and the
// resulting document are worked out in the loop.
struct LongDupCase {
    const char* name;
    std::string collection;
    std::string source;
    ExceptionFields failure;
};

// The limit is on the names as given, not on the selection built from
// them: names of 65,535 characters holding both quote kinds are found
// exactly, and 65,536 characters fail in the selection, quotes or not.
TEST_F(DuplicateTest, NamesOfTheLongestTextLength) {
    // 65,535 is 3 times 21,845, so the pattern ends on a complete repetition, with a single quote
    // as its last character.
    const std::string longest = Repeated<std::string>("a\"'", 65535);
    // As long as the name above but ending in x, so a comparison that stopped one character early
    // would wrongly match.
    const std::string nearMiss = Repeated<std::string>("a\"'", 65534) + "x";
    // The document, with a copy at the end of the GPRS entries or of the
    // long collection.
    auto document = [&](const std::string& gprsCopy, const std::string& longCopy) {
        // The long name serves both as an entry of the GPRS collection and as a collection of its
        // own. Entry exists in both collections, and its In parm tells which one a copy came from.
        return Root(
            Char("CM_GPRSEntries", Char(QuotesEscaped(longest), Parm("In", "long")) +
                                       Char("Entry", Parm("In", "gprs")) + gprsCopy) +
            Char(QuotesEscaped(longest), Char("Entry", Parm("In", "long collection")) + longCopy));
    };
    const ExceptionFields noNode{E_INVALIDARG, u"Query node does not exist", kDuplicate};
    // Raised inside the selection, so it names the query function, while a source that is merely
    // absent is reported by DuplicateConfigNode.
    const ExceptionFields tooLong{E_INVALIDARG, u"XPath query failed",
                                  "CMQuery::ExecuteXPathQuery"};
    // The names one character too long cover the source and the collection, without quotes and
    // with both kinds; the source is also tried with a double quote alone. Adding "a" to the
    // longest name continues its pattern and makes 65,536 characters.
    const LongDupCase cases[] = {
        {"both-quote source of 65,535 characters", "CM_GPRSEntries", longest, kSucceeds},
        {"both-quote collection of 65,535 characters", longest, "Entry", kSucceeds},
        {"source differing in its last character", "CM_GPRSEntries", nearMiss, noNode},
        {"plain source of 65,536 characters", "CM_GPRSEntries", std::string(65536, 'N'), tooLong},
        {"source of 65,536 characters with a double quote", "CM_GPRSEntries",
         std::string(65535, 'N') + "\"", tooLong},
        {"both-quote source of 65,536 characters", "CM_GPRSEntries", longest + "a", tooLong},
        {"plain collection of 65,536 characters", std::string(65536, 'N'), "Entry", tooLong},
        {"both-quote collection of 65,536 characters", longest + "a", "Entry", tooLong},
    };
    // Without the Information line, which would show the whole selection.
    SetMask(0x3);
    CMQuery q(W(u"CM_GPRSEntries"));
    for (const LongDupCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadDocument(q, document("", ""));
        const uint64_t exchanges = devplatform::ExchangeCount();
        RestartCapture();
        // Named variables keep the wide text alive while the lambda, which captures by reference,
        // uses it.
        const std::u16string collection = Wide(c.collection);
        const std::u16string source = Wide(c.source);
        auto duplicate = [&] { q.DuplicateConfigNode(W(collection), W(source), W(u"Copy")); };
        const bool succeeds = c.failure == kSucceeds;
        if (succeeds)
            EXPECT_NO_THROW(duplicate());
        else
            EXPECT_EQ(CatchFields(duplicate), c.failure);
        // True also when the selection ran and found nothing. The near miss therefore leaves the
        // query normally and throws afterwards, whereas a name that is too long throws in both
        // functions.
        const bool selected = c.failure.message != u"XPath query failed";
        EXPECT_EQ(Captured(), (Lines{kDupEnter, kExecEnter, selected ? kExecLeave : kExecThrow,
                                     succeeds ? kDupLeave : kDupThrow}));
        std::string after = document("", "");
        // Among the successful cases only the one with the long collection has Entry as its
        // source, so its copy belongs there. The other copies the long entry within the GPRS
        // collection.
        if (succeeds && c.source == "Entry")
            after = document("", Char("Copy", Parm("In", "long collection")));
        else if (succeeds)
            after = document(Char("Copy", Parm("In", "long")), "");
        // EXPECT_EQ would print both documents on a mismatch, each well over 100,000 characters
        // long.
        EXPECT_TRUE(DocumentXml(q) == after);
        EXPECT_EQ(devplatform::ExchangeCount(), exchanges + (succeeds ? 1 : 0));
    }
}

// Stands in for the document node: selections of a top-level characteristic
// hand out a node whose appendChild fails, as a DOM may refuse a child.
class AppendRefusingNode final : public IXMLDOMNode {
public:
    // Takes over the caller's reference to inner without adding one; the destructor releases it.
    // The refuses flag decides whether appendChild fails on this node.
    AppendRefusingNode(IXMLDOMNode* inner, bool refuses) : inner_(inner), refuses_(refuses) {
        ++live_;
    }
    // Number of wrappers not yet destroyed, by which the test notices a leaked target.
    static int Live() { return live_; }

    // Answers with the wrapper itself, so asking for IXMLDOMNode does not lead past it to the
    // inner node.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IXMLDOMNode) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Kept in a local because the member is gone after the delete.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    // This and the other plain forwarders give out whatever the inner node returns, without
    // wrapping it. Only selectSingleNode creates further wrappers.
    HRESULT get_nodeName(BSTR* name) override { return inner_->get_nodeName(name); }
    HRESULT get_nodeValue(VARIANT* value) override { return inner_->get_nodeValue(value); }
    HRESULT get_nodeType(DOMNodeType* type) override { return inner_->get_nodeType(type); }
    HRESULT get_parentNode(IXMLDOMNode** parent) override { return inner_->get_parentNode(parent); }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return inner_->get_firstChild(child); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
        return inner_->get_nextSibling(sibling);
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override {
        return inner_->get_ownerDocument(document);
    }
    HRESULT get_xml(BSTR* xml) override { return inner_->get_xml(xml); }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) override {
        HRESULT hr = inner_->selectSingleNode(query, result);
        // The lookup of the target collection starts with this path, but the source selection
        // starts with // and so still gets a real node that can be cloned.
        static const std::u16string kTopLevel = u"/wap-provisioningdoc/characteristic[";
        // rfind from position 0 tests for a prefix. Checking for S_OK first matters because
        // otherwise there may be no node to wrap. The wrapper takes over the reference already in
        // the result.
        if (hr == S_OK && U(query).rfind(kTopLevel, 0) == 0)
            *result = new AppendRefusingNode(*result, true);
        return hr;
    }
    HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
        if (!refuses_)
            return inner_->appendChild(child, out);
        // The caller may pass no out pointer. If there is one, it is cleared so that no stale node
        // is taken for the appended child.
        if (out != nullptr)
            *out = nullptr;
        return XMLDOM_E_HIERARCHY;
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
        return inner_->removeChild(child, out);
    }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** copy) override {
        return inner_->cloneNode(deep, copy);
    }

private:
    // Private, so the object can only end through Release, and a local variable of this type does
    // not compile.
    ~AppendRefusingNode() {
        inner_->Release();
        --live_;
    }
    IXMLDOMNode* inner_;
    bool refuses_;
    // The creator holds the first reference, as with a node returned from a selection.
    ULONG refs_ = 1;
    static int live_;
};

int AppendRefusingNode::live_ = 0;

// Everything up to the append works, so the failure falls between cloning and submitting, when the
// clone and the target are both held.
TEST_F(DuplicateTest, FailedAppendThrowsAndSubmitsNothing) {
    CMQuery q(W(u"CM_GPRSEntries"));
    LoadDocument(q, kDupDoc);
    IXMLDOMNode* documentNode = q.m_pUtil->m_pDocNode;
    q.m_pUtil->m_pDocNode = new AppendRefusingNode(documentNode, false);
    const uint64_t exchanges = devplatform::ExchangeCount();
    RestartCapture();

    // The HRESULT of the refused append must arrive in the exception unchanged.
    EXPECT_EQ(
        CatchFields(
            [&] { q.DuplicateConfigNode(W(u"CM_GPRSEntries"), W(u"Internet"), W(u"Internet2")); }),
        (ExceptionFields{XMLDOM_E_HIERARCHY, u"Failed to append duplicated node", kDuplicate}));
    // The selection runs to its end before the throw, which shows that the source was found.
    EXPECT_EQ(Captured(), (Lines{kDupEnter, kExecEnter,
                                 InfoLine(DupXPath(u"\"CM_GPRSEntries\"", u"\"Internet\"")),
                                 kExecLeave, kDupThrow}));
    EXPECT_EQ(devplatform::ExchangeCount(), exchanges);
    // Only the stand-in document node is left: the refusing target was released.
    EXPECT_EQ(AppendRefusingNode::Live(), 1);

    documentNode->AddRef();
    q.m_pUtil->m_pDocNode->Release();
    q.m_pUtil->m_pDocNode = documentNode;
    EXPECT_EQ(AppendRefusingNode::Live(), 0);
    // Read through the restored node: the clone that could not be appended has left no trace in
    // the document.
    EXPECT_EQ(DocumentXml(q), kDupDoc);
}

} // namespace
