// Allocation-failure sweeps over every public operation of CMQuery.
#include "query_state.h"
#include "sweep_harness.h"

#include <devplatform/strsafe.h>

#include <map>
#include <utility>

namespace faults {
namespace {

using Query = SweepTest;

// Each %s is filled from an Args list in order, so kEntry with kInternetEntry selects
// //characteristic[@type="CM_GPRSEntries"]/characteristic[@type="Internet"]. kParm stops at the
// "parm" element, while kParmValue goes on to its attribute node.
const WCHAR* const kEntry = W(u"//characteristic[@type=\"%s\"]/characteristic[@type=\"%s\"]");
const WCHAR* const kParm = W(u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]");
const WCHAR* const kParmValue = W(u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]/@value");

// The order matters: the outer "type" comes first, then the "type" or "name" inside it.
const Args kInternetEntry{W(u"CM_GPRSEntries"), W(u"Internet")};
const Args kUserName{W(u"Internet"), W(u"UserName")};

// Where a failure comes from and the codes it may carry.
struct Allowed {
    // Compared for thrown failures only, so an entry for a returned code leaves it empty.
    std::string function;
    std::set<HRESULT> codes;
};

// A selection text lost to the fault becomes an expression the DOM
// refuses, E_FAIL.
const std::set<HRESULT> kOutOfMemory = {E_OUTOFMEMORY};
const std::set<HRESULT> kOutOfMemoryOrLost = {E_OUTOFMEMORY, E_FAIL};

// The failures an operation may report, by message; the empty message
// stands for a code returned without an exception.
using Reports = std::map<std::u16string, Allowed>;

const std::string kExecute = "CMQuery::ExecuteXPathQuery";
const std::string kRead = "CMQuery::QueryParamStrValue";
const std::string kChange = "CMQuery::ChangeParamValue";
const std::string kDuplicate = "CMQuery::DuplicateConfigNode";

// A null message becomes the empty text, which is the key Reports uses for returned codes, so one
// lookup serves both kinds of failure.
std::u16string Message(const Outcome& outcome) {
    return outcome.message != nullptr ? U(outcome.message) : u"";
}

// A reported failure is one the operation names, with a code it allows.
void ExpectAllowed(const Outcome& outcome, const Reports& reports) {
    // Only thrown and returned failures are looked up. Other kinds, OutOfMemory among them, pass
    // through unchecked, so a test that cares about them must look at the kind itself.
    if (outcome.kind != Outcome::Kind::Thrown && outcome.kind != Outcome::Kind::Returned)
        return;
    auto it = reports.find(Message(outcome));
    // Leaving here keeps the end iterator from being dereferenced below.
    if (it == reports.end()) {
        ADD_FAILURE() << "unexpected failure " << Describe(outcome);
        return;
    }
    if (outcome.kind == Outcome::Kind::Thrown) {
        EXPECT_EQ(outcome.function, it->second.function) << Describe(outcome);
    }
    EXPECT_EQ(it->second.codes.count(outcome.hr), 1u) << Describe(outcome);
}

// Matches on the message alone, whatever code came with it. A mode without an entry in the figures
// counts as not reported.
bool Reported(const SweepFigures& figures, devplatform::FailMode mode,
              const std::u16string& message) {
    auto it = figures.reports.find(mode);
    if (it == figures.reports.end())
        return false;
    for (const Report& report : it->second)
        if (report.first == message)
            return true;
    return false;
}

// Matches message and code together. Reads needs this to tell a selection that ran out of memory
// from one that failed with E_FAIL under the same message.
bool Reported(const SweepFigures& figures, devplatform::FailMode mode, const Report& report) {
    auto it = figures.reports.find(mode);
    return it != figures.reports.end() && it->second.count(report) == 1;
}

const devplatform::FailMode kModes[] = {devplatform::FailMode::Once,
                                        devplatform::FailMode::FromThenOn};

const char* ModeName(devplatform::FailMode mode) {
    return mode == devplatform::FailMode::Once ? "once" : "from then on";
}

// Every failure the operation names is reported in both modes.
void ExpectAllSeen(const SweepFigures& figures, const Reports& reports) {
    // The message has to turn up under each mode separately: three reports make six checks, and a
    // message seen in one mode does not count for the other.
    for (devplatform::FailMode mode : kModes)
        for (const auto& report : reports)
            EXPECT_TRUE(Reported(figures, mode, report.first))
                << "never reported " << ModeName(mode) << ": " << Narrow(report.first);
}

// Each mode of the sweep failed at least one run.
void ExpectFailuresInBothModes(const SweepFigures& figures) {
    // Weaker than ExpectAllSeen: any one report per mode will do. It suits sweeps whose messages
    // are gathered over several cases and checked together at the end.
    for (devplatform::FailMode mode : kModes) {
        auto it = figures.reports.find(mode);
        EXPECT_TRUE(it != figures.reports.end() && !it->second.empty())
            << "no run failed " << ModeName(mode);
    }
}

// The store changes only through a submission that succeeded.
template <class State> void ExpectStoreUnchanged(const State& s) {
    // s.store was read by the state's constructor before the operation ran, so it is the text from
    // before the fault.
    EXPECT_EQ(StoreText(), s.store) << "the store changed";
}

// The store after one run of op without a fault.
template <class State> std::string StoreAfter(HRESULT (*op)(State&)) {
    // The new state sets up its memory store from the same Xml as the swept runs, so the result
    // can be compared with theirs. The changed store stays behind until another state is
    // constructed.
    State s;
    EXPECT_EQ(op(s), S_OK);
    return StoreText();
}

// The state here is a bare StoreOf, because the query has to be constructed inside op, where the
// fault applies. QueryOf would already have built one.
TEST_F(Query, Constructor) {
    using State = StoreOf<kFixtureStore>;
    std::string answer;
    {
        // A construction without a fault supplies the expected document. The scope ends it before
        // the sweep begins, leaving just the text.
        GprsQuery clean;
        answer = clean.document;
    }
    const Reports reports = {
        {u"Failed to create query string", {"CMQuery::CMQuery", kOutOfMemoryOrLost}},
        {u"Failed to create ConfigMgrUtil_t", {"CMQuery::CMQuery", kOutOfMemoryOrLost}},
        {u"Failed to initialize query document", {"CMQuery::CMQuery", kOutOfMemoryOrLost}}};
    Sweep<State> sweep{"CMQuery::CMQuery",
                       {u"CMQuery::CMQuery", true},
                       true,
                       [](State& s) {
                           // If the constructor throws, emplace leaves the optional empty, and the
                           // check below relies on that to tell a failed construction from a
                           // finished one.
                           s.query.emplace(W(kGprsType));
                           return S_OK;
                       },
                       [&](State& s, const Outcome& o) {
                           ExpectAllowed(o, reports);
                           EXPECT_EQ(s.query.has_value(), !o.failed());
                           if (s.query) {
                               // A failed ASSERT returns from this lambda, not from the test, so
                               // it guards the use of the query in this run and the sweep goes on.
                               ASSERT_NE(s.query->m_pUtil, nullptr);
                               EXPECT_EQ(DocumentXml(*s.query), answer);
                           }
                           ExpectStoreUnchanged(s);
                       }};
    ExpectAllSeen(Run(sweep), reports);
}

// The arguments of the document layer's selection, made outside the fault.
struct ReadQuery : GprsQuery {
    // Copied while the state is constructed. The operation then moves it out, so no argument copy
    // can run out of memory in the document layer's case, and that case allows no std::bad_alloc.
    Args args = kUserName;
};

// Runs one selection of the "UserName" parameter through four routes: the document layer, the
// public query, and the two ways of reading a value. A read may fail, but neither the document nor
// the store may change.
TEST_F(Query, Reads) {
    using State = ReadQuery;
    const Allowed selectionFailed = {kExecute, kOutOfMemoryOrLost};
    // The document layer reports every failure by its code.
    const Reports layer = {{u"", {"", kOutOfMemoryOrLost}}};
    const Reports selection = {{u"XPath query failed", selectionFailed}};
    const Reports value = {{u"XPath query failed", selectionFailed},
                           {u"No value returned for returned node value", {kRead, kOutOfMemory}},
                           {u"Out of memory", {kRead, kOutOfMemory}}};
    // Starts from the messages of a plain value read and adds one, since reading by attribute name
    // has a further step that can lose its text.
    Reports attribute = value;
    // A lost attribute-name BSTR asks for an attribute the element lacks.
    attribute[u"Unexpected parameter type"] = {kRead, {E_FAIL}};
    const std::string parmXml = "<parm name=\"UserName\" value=\"alice\"/>";
    const struct {
        const char* name;
        TraceRule trace;
        // The public operations let std::bad_alloc of argument-list copies through.
        bool badAllocAllowed;
        HRESULT (*op)(State&);
        Reports reports;
        // Decides which holder the checks look at: s.node compared as XML, or s.text compared as
        // plain text.
        bool selects; // hands back a node, else a text
        std::string result;
    } cases[] = {
        {"ConfigMgrUtil_t::ExecuteXPathQuery", kNoTrace, false,
         [](State& s) {
             // The length is that of the unformatted pattern, without its terminator. The move
             // empties s.args, so this operation can run once per state.
             return s.query->m_pUtil->ExecuteXPathQuery(
                 s.node.out(), static_cast<ULONG>(lstrlenW(kParm)), kParm, std::move(s.args));
         },
         layer, true, parmXml},
        {"CMQuery::ExecuteXPathQuery",
         {u"CMQuery::ExecuteXPathQuery", true},
         true,
         [](State& s) {
             // Starts as a failure, so a call that returned without setting hr could not pass for
             // a success.
             LONG hr = E_FAIL;
             s.node.reset(s.query->ExecuteXPathQuery(kParm, kUserName, &hr));
             return static_cast<HRESULT>(hr);
         },
         selection,
         true,
         parmXml},
        {"CMQuery::QueryParamStrValue (value)",
         {u"CMQuery::QueryParamStrValue", true},
         true,
         [](State& s) {
             // The pattern ends in /@value, so the selected node is the attribute itself and no
             // attribute name is passed.
             s.text.reset(s.query->QueryParamStrValue(kParmValue, kUserName));
             return S_OK;
         },
         value,
         false,
         "alice"},
        {"CMQuery::QueryParamStrValue (attribute)",
         {u"CMQuery::QueryParamStrValue", true},
         true,
         [](State& s) {
             // Here the selected node is the "parm" element, so the attribute to read is named.
             // The cast is there because the parameter takes a non-const pointer.
             s.text.reset(
                 s.query->QueryParamStrValue(kParm, kUserName, const_cast<WCHAR*>(W(u"value"))));
             return S_OK;
         },
         attribute,
         false,
         "alice"},
    };
    // libxml2 seeds its hashes at random, so the selection's count of
    // allocations differs a little from run to run: a later step that makes
    // a single allocation may be stepped over in one round of sweeps; more
    // rounds run until every step has been reported (a few at most).
    const char16_t* const laterSteps[] = {u"XPath query failed",
                                          u"No value returned for returned node value"};
    // Gathers messages over all cases and rounds, because one round may miss a later step.
    std::set<std::u16string> seen;
    auto allSeen = [&] {
        for (const char16_t* step : laterSteps)
            if (seen.count(step) == 0)
                return false;
        return true;
    };
    // The first round runs unconditionally and up to seven more follow while a later step is
    // unseen. With four cases a round, that is at least 4 and at most 32 sweeps.
    for (int round = 0; round == 0 || (round < 8 && !allSeen()); ++round) {
        for (const auto& c : cases) {
            Sweep<State> sweep{
                c.name, c.trace, c.badAllocAllowed, c.op, [&](State& s, const Outcome& o) {
                    // These checks hold for success and failure alike, so they come before the
                    // early return; the result is compared only when the operation succeeded.
                    ExpectAllowed(o, c.reports);
                    EXPECT_EQ(DocumentXml(*s.query), s.document) << "a read changed the document";
                    ExpectStoreUnchanged(s);
                    if (o.failed())
                        return;
                    if (c.selects) {
                        Bstr xml;
                        // Must be fatal, as the next line goes through the pointer.
                        ASSERT_NE(s.node.get(), nullptr);
                        ASSERT_EQ(s.node->get_xml(xml.out()), S_OK);
                        EXPECT_EQ(Narrow(U(xml.get())), c.result);
                    } else {
                        EXPECT_EQ(Narrow(U(s.text.get())), c.result);
                    }
                }};
            SweepFigures figures = Run(sweep);
            seen.insert(figures.messages.begin(), figures.messages.end());
            // The selection comes first: its running out of memory is never
            // stepped over.
            const std::u16string selectionMessage =
                c.reports.count(u"") == 1 ? u"" : u"XPath query failed";
            // Unlike the later steps, this is demanded of each sweep: some runs were swept in the
            // mode, and the selection reported E_OUTOFMEMORY itself. A sweep that injected nothing
            // would otherwise pass unnoticed.
            for (devplatform::FailMode mode : kModes) {
                EXPECT_GT(mode == devplatform::FailMode::Once ? figures.sweptOnce
                                                              : figures.sweptFromThenOn,
                          0u)
                    << c.name << " allocates";
                EXPECT_TRUE(Reported(figures, mode, Report{selectionMessage, E_OUTOFMEMORY}))
                    << c.name << ": the selection never ran out of memory " << ModeName(mode);
            }
        }
    }
    for (const char16_t* step : laterSteps)
        EXPECT_EQ(seen.count(step), 1u) << "never reported: " << Narrow(step);
}

// Covers text and number values, each for a parameter that exists and for one that is added. The
// text 42 and the number 42ul must give the same document, so both share one expected result.
TEST_F(Query, Updates) {
    using State = GprsQuery;
    const std::string added = "<parm name=\"NewParm\" value=\"42\"/>";
    const Reports reports = {{u"XPath query failed", {kExecute, kOutOfMemoryOrLost}},
                             {u"Failed to create node query string", {kChange, kOutOfMemory}},
                             {u"Failed to allocate BSTR", {kChange, kOutOfMemory}},
                             {u"Failed to select parameter", {kChange, kOutOfMemory}},
                             {u"Failed to add parameter node", {kChange, kOutOfMemory}},
                             {u"Failed to change node name", {kChange, kOutOfMemory}},
                             {u"Failed to change attribute value", {kChange, kOutOfMemory}}};
    const struct {
        const char* name;
        HRESULT (*op)(State&);
        // Selects the expected result: the existing value replaced, or a new "parm" inserted.
        bool adds;
    } cases[] = {
        {"CMQuery::UpdateParamValue (text, in place)",
         [](State& s) {
             s.query->UpdateParamValue(kEntry, kInternetEntry, W(u"UserName"), W(u"42"));
             return S_OK;
         },
         false},
        {"CMQuery::UpdateParamValue (number, in place)",
         [](State& s) {
             s.query->UpdateParamValue(kEntry, kInternetEntry, W(u"UserName"), 42ul);
             return S_OK;
         },
         false},
        {"CMQuery::UpdateParamValue (text, added)",
         [](State& s) {
             s.query->UpdateParamValue(kEntry, kInternetEntry, W(u"NewParm"), W(u"42"));
             return S_OK;
         },
         true},
        {"CMQuery::UpdateParamValue (number, added)",
         [](State& s) {
             s.query->UpdateParamValue(kEntry, kInternetEntry, W(u"NewParm"), 42ul);
             return S_OK;
         },
         true},
    };
    std::set<std::u16string> seen;
    // Kept apart from seen, because running out of memory in an argument-list copy is not among
    // the messages in reports.
    bool outOfMemorySeen = false;
    for (const auto& c : cases) {
        Sweep<State> sweep{
            c.name,
            {u"CMQuery::ChangeParamValue", true},
            true,
            c.op,
            [&](State& s, const Outcome& o) {
                ExpectAllowed(o, reports);
                ExpectStoreUnchanged(s);
                const std::string now = DocumentXml(*s.query);
                if (!c.adds) {
                    // An update in place is all or nothing: after a failure the document equals
                    // the saved text, and after a success just the value differs. Replaced also
                    // fails the test if value="alice" does not occur exactly once.
                    EXPECT_EQ(now, o.failed()
                                       ? s.document
                                       : Replaced(s.document, "value=\"alice\"", "value=\"42\""));
                    return;
                }
                // The new "parm" is the entry's last child.
                const std::string entryEnd = "internet.example.com\"/></characteristic>";
                // Inserts parm right after the one place where entryEnd occurs and leaves the rest
                // of the text as it was. The same helper builds both the finished and the
                // half-finished document.
                auto with = [&](const std::string& parm) {
                    return Replaced(s.document, entryEnd, entryEnd + parm);
                };
                if (!o.failed()) {
                    EXPECT_EQ(now, with(added));
                    return;
                }
                // A failed update leaves at most a new "parm" with its name:
                // one without would make the next submission malformed.
                EXPECT_TRUE(now == s.document || now == with("<parm name=\"NewParm\"/>")) << now;
            }};
        SweepFigures figures = Run(sweep);
        // Both counts must be above zero, or the checks above would have seen no injected failure
        // in that mode.
        EXPECT_GT(figures.sweptOnce, 0u) << c.name << " allocates";
        EXPECT_GT(figures.sweptFromThenOn, 0u) << c.name << " allocates";
        seen.insert(figures.messages.begin(), figures.messages.end());
        outOfMemorySeen = outOfMemorySeen || figures.outOfMemorySeen;
    }
    // libxml2 seeds its hashes at random: a step that makes a single
    // allocation may be stepped over in one sweep, never in all.
    for (const auto& report : reports)
        EXPECT_EQ(seen.count(report.first), 1u) << "never reported: " << Narrow(report.first);
    EXPECT_TRUE(outOfMemorySeen) << "no argument-list copy ran out of memory";
}

// A delete still to be sent, which a duplicate's commit carries along.
const std::string kMarkedEnd = "<nocharacteristic type=\"Gone\"/>";
// The base constructor saved the document before the delete, so it is saved again here. Without
// that, the expected texts would lack the mark and every comparison would fail.
struct MarkedQuery : GprsQuery {
    MarkedQuery() {
        query->DeleteGprsSetting(W(u"Gone"));
        document = DocumentXml(*query);
        // The test inserts the copy right after this mark, so its absence is reported here, where
        // the cause is plain.
        EXPECT_NE(document.find(kMarkedEnd), std::string::npos) << document;
    }
};

// Duplicates an entry in two settings: one where its collection is already in the document, and
// one where the collection must be created first. The second has more steps, and so more states a
// failure can leave behind.
TEST_F(Query, Duplicates) {
    const Reports reports = {
        {u"XPath query failed", {kExecute, kOutOfMemoryOrLost}},
        {u"XPath clone node", {kDuplicate, kOutOfMemoryOrLost}},
        {u"XPath rename node", {kDuplicate, kOutOfMemoryOrLost}},
        {u"XPath add top level characteristic node", {kDuplicate, kOutOfMemoryOrLost}},
        {u"Failed to append duplicated node", {kDuplicate, kOutOfMemoryOrLost}},
        {u"Failed to commit updated document", {kDuplicate, kOutOfMemoryOrLost}}};
    const std::u16string commitFailed = u"Failed to commit updated document";
    const TraceRule trace = {u"CMQuery::DuplicateCMConfigNode", true};
    std::set<std::u16string> seen;
    {
        using State = MarkedQuery;
        // Declared as a function pointer because StoreAfter deduces State from that type, which it
        // could not do from a lambda object. The sweep then runs the same operation.
        HRESULT(*op)
        (State&) = [](State& s) {
            s.query->DuplicateConfigNode(W(kGprsType), W(u"Internet"), W(u"Internet2"));
            return S_OK;
        };
        // Taken before the sweep and without a fault: this is the store that a successful run must
        // reproduce, with the pending delete carried along.
        const std::string store = StoreAfter(op);
        Sweep<State> sweep{
            "CMQuery::DuplicateConfigNode (into its collection)", trace, true, op,
            [&](State& s, const Outcome& o) {
                ExpectAllowed(o, reports);
                const std::string now = DocumentXml(*s.query);
                const size_t from = s.document.find("<characteristic type=\"Internet\">");
                const size_t to = s.document.find("<characteristic type=\"Work\">");
                // Stops before substr if "Internet" is not found or comes after "Work"; in the
                // second case the length to - from would wrap around.
                ASSERT_LT(from, to);
                // The expected copy is the original entry's own text with just its type changed.
                // The quotes are part of the search, so a value that merely contains the word does
                // not count as a second occurrence.
                const std::string copy =
                    Replaced(s.document.substr(from, to - from), "\"Internet\"", "\"Internet2\"");
                // The mark was the last child of the collection, so an appended copy comes
                // directly after it: the "Gone" mark, then "Internet2".
                const std::string done = Replaced(s.document, kMarkedEnd, kMarkedEnd + copy);
                // The document and the store part ways when the commit fails: the document has the
                // copy, but the store is still the old one. For any earlier failure both are
                // unchanged.
                const bool committed = !o.failed();
                // A failed commit leaves the copy in place for the next send.
                const bool copied = committed || Message(o) == commitFailed;
                EXPECT_EQ(now, copied ? done : s.document);
                EXPECT_EQ(StoreText(), committed ? store : s.store);
            }};
        SweepFigures figures = Run(sweep);
        // Asks for some failure in each mode, not for each message, since the messages are added
        // up over both halves of the test.
        ExpectFailuresInBothModes(figures);
        seen.insert(figures.messages.begin(), figures.messages.end());
    }
    {
        using State = NestedQuery;
        HRESULT(*op)
        (State&) = [](State& s) {
            // The nested store has "CM_Networks" only inside "HTTP-Work". The entry is found
            // there, but its copy goes into a new top-level collection.
            s.query->DuplicateConfigNode(W(u"CM_Networks"), W(u"Office"), W(u"Office2"));
            return S_OK;
        };
        const std::string store = StoreAfter(op);
        Sweep<State> sweep{
            "CMQuery::DuplicateConfigNode (into a collection it adds)", trace, true, op,
            [&](State& s, const Outcome& o) {
                ExpectAllowed(o, reports);
                const std::string now = DocumentXml(*s.query);
                // New top-level content goes in front of the closing root tag, so an added
                // collection is expected as the root's last child.
                auto with = [&](const std::string& top) {
                    return Replaced(s.document, "</wap-provisioningdoc>",
                                    top + "</wap-provisioningdoc>");
                };
                const std::string done = with("<characteristic type=\"CM_Networks\">"
                                              "<characteristic type=\"Office2\"><parm "
                                              "name=\"Where\" value=\"office\"/>"
                                              "</characteristic></characteristic>");
                // As in the first half, a failed commit leaves the finished copy in the document.
                if (!o.failed() || Message(o) == commitFailed) {
                    EXPECT_EQ(now, done);
                } else if (o.kind == Outcome::Kind::OutOfMemory) {
                    // Stricter than for the reported failures below: when the operation ends in
                    // OutOfMemory, not even an empty collection may have been added.
                    EXPECT_EQ(now, s.document);
                } else {
                    // The added collection may stay, typed or not, and empty.
                    EXPECT_TRUE(now == s.document || now == with("<characteristic/>") ||
                                now == with("<characteristic type=\"CM_Networks\"/>"))
                        << now;
                }
                // The store takes no half-finished state, even where the document keeps an added
                // collection.
                EXPECT_EQ(StoreText(), o.failed() ? s.store : store);
            }};
        SweepFigures figures = Run(sweep);
        ExpectFailuresInBothModes(figures);
        seen.insert(figures.messages.begin(), figures.messages.end());
    }
    // Appending a node it has just made allocates nothing that can fail.
    for (const auto& report : reports) {
        // Left out of the demand to be seen, but kept in reports, so ExpectAllowed would still
        // accept it.
        if (report.first != u"Failed to append duplicated node") {
            EXPECT_EQ(seen.count(report.first), 1u) << "never reported: " << Narrow(report.first);
        }
    }
}

// The two deletes differ in where the mark goes. The working document has the GPRS collection, so
// its mark goes inside before the closing tags; the proxy collection is not there and has to be
// added around its mark.
TEST_F(Query, Deletes) {
    using State = GprsQuery;
    const std::string gprsEnd = "</characteristic></wap-provisioningdoc>";
    const std::string docEnd = "</wap-provisioningdoc>";
    const struct {
        const char* name;
        const char16_t* trace;
        HRESULT (*op)(State&);
        std::u16string message;
        std::string end;  // where the mark goes
        std::string mark; // what a successful delete adds
        // What a failed one may leave; never an element without its "type".
        std::vector<std::string> partial;
    } cases[] = {
        {"CMQuery::DeleteGprsSetting",
         u"CMQuery::DeleteGprsSetting",
         [](State& s) {
             s.query->DeleteGprsSetting(W(u"Work"));
             return S_OK;
         },
         u"Failed to release GPRS CM DOM object",
         gprsEnd,
         "<nocharacteristic type=\"Work\"/>",
         {}},
        {"CMQuery::DeleteProxySetting",
         u"CMQuery::DeleteProxySetting",
         [](State& s) {
             s.query->DeleteProxySetting(W(u"HTTP-Work"));
             return S_OK;
         },
         u"Failed to release proxy CM DOM object",
         docEnd,
         "<characteristic type=\"CM_ProxyEntries\"><nocharacteristic type=\"HTTP-Work\"/>"
         "</characteristic>",
         {"<characteristic type=\"CM_ProxyEntries\"/>"}},
    };
    for (const auto& c : cases) {
        // The case's name serves also as the function a thrown failure must carry, so it has to
        // match that text exactly.
        const Reports reports = {{c.message, {c.name, kOutOfMemoryOrLost}}};
        // No std::bad_alloc is allowed here, so running out of memory has to arrive as the one
        // message in reports.
        Sweep<State> sweep{c.name, {c.trace, false}, false, c.op, [&](State& s, const Outcome& o) {
                               ExpectAllowed(o, reports);
                               ExpectStoreUnchanged(s);
                               const std::string now = DocumentXml(*s.query);
                               auto with = [&](const std::string& part) {
                                   return Replaced(s.document, c.end, part + c.end);
                               };
                               if (!o.failed()) {
                                   EXPECT_EQ(now, with(c.mark));
                                   return;
                               }
                               // An unchanged document is acceptable after any failure. The GPRS
                               // case lists no partial result, so for it nothing else passes; the
                               // proxy case may also leave its empty collection.
                               bool allowed = now == s.document;
                               for (const std::string& part : c.partial)
                                   allowed = allowed || now == with(part);
                               EXPECT_TRUE(allowed) << now;
                           }};
        ExpectAllSeen(Run(sweep), reports);
    }
}

// An edit made outside the fault, for the submission to carry.
struct EditedQuery : GprsQuery {
    // The update changes the document but not the store, so document is saved again while store
    // keeps the text from before the edit. A failed submission is compared with that older text.
    EditedQuery() {
        query->UpdateParamValue(kEntry, kInternetEntry, W(u"UserName"), W(u"carol"));
        document = DocumentXml(*query);
    }
};

// This operation reports through its return value, so the checks look at codes and not at
// messages.
TEST_F(Query, SendConfigDocument) {
    using State = EditedQuery;
    HRESULT(*op)
    (State&) = [](State& s) { return static_cast<HRESULT>(s.query->SendConfigDocument()); };
    const std::string store = StoreAfter(op);
    // Shows that the expected store really carries the edit; otherwise a submission that sent
    // nothing could match it.
    EXPECT_NE(store.find("carol"), std::string::npos) << store;
    Sweep<State> sweep{"CMQuery::SendConfigDocument", kNoTrace, false, op,
                       [&](State& s, const Outcome& o) {
                           if (o.failed()) {
                               EXPECT_EQ(o.hr, E_OUTOFMEMORY) << Describe(o);
                           }
                           // Holds after success and failure alike: submitting leaves the working
                           // document as it was, edit included.
                           EXPECT_EQ(DocumentXml(*s.query), s.document);
                           EXPECT_EQ(StoreText(), o.failed() ? s.store : store);
                       }};
    SweepFigures figures = Run(sweep);
    // Set equality asks for two things: at least one run failed, and no failure had another code.
    EXPECT_EQ(figures.codes, std::set<HRESULT>{E_OUTOFMEMORY});
}

// A second object over the proxy collection, to be copied or assigned to.
struct PairedQuery : GprsQuery {
    // Built with the state, so its allocations fall outside the count. It starts on another
    // collection, so sharing the first query's document afterwards can come only from the
    // operation.
    PairedQuery() { other.emplace(W(kProxyType)); }
};

TEST_F(Query, AssignmentAndCopyNeverAllocate) {
    using State = PairedQuery;
    const struct {
        const char* name;
        HRESULT (*op)(State&);
    } cases[] = {
        {"CMQuery::operator=",
         [](State& s) {
             *s.other = *s.query;
             return S_OK;
         }},
        {"CMQuery::CMQuery (copy)",
         [](State& s) {
             // emplace destroys the proxy query held in other before it copies, so this runs the
             // copy constructor and not the assignment.
             s.other.emplace(*s.query);
             return S_OK;
         }},
    };
    for (const auto& c : cases) {
        Sweep<State> sweep{
            c.name, kNoTrace, false, c.op, [](State& s, const Outcome& o) {
                EXPECT_FALSE(o.failed());
                // Both objects hold the same pointer, which is why neither operation needs memory
                // for a second document.
                EXPECT_EQ(s.other->m_pUtil, s.query->m_pUtil);
                // An edit through one is seen through the other.
                s.other->UpdateParamValue(kEntry, kInternetEntry, W(u"UserName"), W(u"dave"));
                // The edit went in through other, yet the text is read through query. It starts
                // from the saved document, so "alice" becoming "dave" must be the sole difference.
                EXPECT_EQ(DocumentXml(*s.query), Replaced(s.document, "alice", "dave"));
            }};
        SweepFigures figures = Run(sweep);
        // A count of zero means there was no allocation to fail, which is also why the checks
        // above accept no failed outcome.
        EXPECT_EQ(figures.counted, 0u) << "copies share the document without allocating";
    }
}

} // namespace
} // namespace faults
