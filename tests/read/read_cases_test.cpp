/*
 * Runs a table of XPath reads against one CMQuery and checks the result, exception, trace lines
 * and held references of each. RunCall turns a Call into an Outcome, catching a CSimpleExcept so
 * that failures are compared like results. Expected nodes are selected separately through
 * SelectDirect, which lets the test compare pointers and reference counts. The query is shared by
 * all the rows, so a call that changed the document would disturb the later ones. A second test
 * repeats some calls with the document object taken away, to see which argument check comes first.
 */
#include "read_fixture.h"

#include <devplatform/control.h>

namespace {

using ReadCasesTest = ReadTest;

// Value and Attribute both call QueryParamStrValue; Attribute passes the attribute's name as a
// third argument.
enum class Op { Execute, Value, Attribute };

struct Call {
    Op op;
    const char16_t* templ; // null: missing template
    // Borrowed pointers: the strings must outlive the table that holds the call.
    std::vector<const char16_t*> args;
    const char16_t* attribute; // attribute form only
};

// For Execute the node returned and the caller's variable; for the reads
// the node selected and the text; or the exception.
struct Expect {
    // In a read that fails after selecting, this still names the selected node, so that its
    // reference count is checked on the failure path too.
    const char16_t* node; // XPath selecting that node directly; null: none
    // Null means no text came back, which differs from u"", the text of an empty value.
    const char16_t* text;
    // Compared for Execute only; the rows for the reads carry S_OK as a filler.
    HRESULT hr;
    ExceptionFields thrown;
};

struct ReadCase {
    const char* name;
    Call call;
    Expect expect;
    // The whole capture in order; a missing, extra or misplaced line fails the case.
    Lines lines;
};

// Preset in the caller's variable. No expected result code equals it, so finding it afterwards
// shows that the operation never wrote there.
const HRESULT kUntouched = static_cast<HRESULT>(0x5EED5EED);
// Its S_OK is also how the test tells that a row expects no exception.
const ExceptionFields kNoThrow{S_OK, u"", ""};
const char* const kExec = "CMQuery::ExecuteXPathQuery";
const char* const kQuery = "CMQuery::QueryParamStrValue";
// A read reports this both when nothing matches and when the argument count is wrong, since the
// selection gives it a null node in either case.
const ExceptionFields kNoNode{E_INVALIDARG, u"Query node does not exist", kQuery};
const ExceptionFields kWrongType{E_FAIL, u"Unexpected parameter type", kQuery};
// Carries the name of the selecting operation even when a read was called: the exception passes
// through the read unchanged, and only the trace shows that both were left by throwing.
const ExceptionFields kQueryFailed{E_FAIL, u"XPath query failed", kExec};

const char16_t* const kEntry =
    u"/wap-provisioningdoc/characteristic[@type=\"CM_GPRSEntries\"]/characteristic[@type=\"%s\"]";
// Selects the parm element, as the attribute form needs; the value form refuses an element with
// kWrongType.
const char16_t* const kParm = u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]";
// Selects the attribute node itself, as the value form needs; the attribute form fails on it with
// E_NOINTERFACE.
const char16_t* const kParmValue = u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]/@value";
// The predicate is never closed, so the expanded text reaches the trace and then the selection
// fails.
const char16_t* const kMalformed = u"//characteristic[@type=\"%s\"";
const char16_t* const kHomeHost = u"//characteristic[@type=\"Home\"]/parm[@name=\"Host\"]";
const char16_t* const kHomeHostValue =
    u"//characteristic[@type=\"Home\"]/parm[@name=\"Host\"]/@value";

// The two sides of the length limit: 65,535 characters are expanded and searched for, one more is
// refused before the XPath is traced. They are kept at namespace scope because the table stores
// their c_str pointers.
const std::u16string kLongest(65535, u'a');
const std::u16string kTooLong(65536, u'a');

// The XPath a template and its arguments stand for, written out by hand.
std::u16string Expanded(const char16_t* templ, const std::vector<const char16_t*>& args) {
    std::u16string out;
    size_t next = 0;
    for (const char16_t* p = templ; *p != 0; ++p) {
        // Only a percent sign directly followed by a lower-case s is a placeholder. In "%%s" with
        // Host the first sign is copied and the second starts the placeholder, giving "%Host".
        // Reading p[1] stays in bounds, as it is at worst the terminator.
        if (p[0] == u'%' && p[1] == u's') {
            // There must be an argument for each placeholder, as next is not checked; rows with a
            // count mismatch therefore don't use this helper.
            out += args[next++];
            // Steps onto the s; the loop's own increment then passes it.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// A read through both operations whose selection shows xpath and ends with
// the given last line.
Lines Read(const std::u16string& xpath, const std::u16string& last) {
    // The selection leaves normally here even if the read then fails, so last is kQueryLeave for a
    // text and kQueryThrow for a bad node. Rows where the selection itself throws spell out their
    // lines.
    return {kQueryEnter, kExecEnter, InfoLine(xpath), kExecLeave, last};
}

// Built on the first call rather than at start-up, so the trace strings defined in another file
// are constructed before they are copied into the rows.
const std::vector<ReadCase>& Cases() {
    static const std::u16string office = Expanded(kEntry, {u"Office"});
    static const std::u16string nowhere = Expanded(kEntry, {u"Nowhere"});
    static const std::u16string malformed = Expanded(kMalformed, {u"Home"});
    // Execute has two quiet ways to give no node: S_FALSE when the XPath matches nothing, and S_OK
    // when arguments and placeholders differ in number, where no XPath line is traced as nothing
    // is searched. A missing template leaves the entry line alone, with no throw line, unlike the
    // failures met later in the operation.
    static const std::vector<ReadCase> cases = {
        // Selecting a node.
        {"execute: match",
         {Op::Execute, kEntry, {u"Office"}, nullptr},
         {u"//characteristic[@type=\"Office\"]", nullptr, S_OK, kNoThrow},
         {kExecEnter, InfoLine(office), kExecLeave}},
        {"execute: relative to the document node",
         {Op::Execute,
          u"wap-provisioningdoc/characteristic[@type=\"%s\"]",
          {u"CM_GPRSEntries"},
          nullptr},
         {u"/wap-provisioningdoc/characteristic", nullptr, S_OK, kNoThrow},
         {kExecEnter, InfoLine(u"wap-provisioningdoc/characteristic[@type=\"CM_GPRSEntries\"]"),
          kExecLeave}},
        {"execute: first of two parameters of that name",
         {Op::Execute, u"//parm[@name=\"%s\"]", {u"Host"}, nullptr},
         {kHomeHost, nullptr, S_OK, kNoThrow},
         {kExecEnter, InfoLine(u"//parm[@name=\"Host\"]"), kExecLeave}},
        {"execute: no match",
         {Op::Execute, kEntry, {u"Nowhere"}, nullptr},
         {nullptr, nullptr, S_FALSE, kNoThrow},
         {kExecEnter, InfoLine(nowhere), kExecLeave}},
        {"execute: fewer arguments than placeholders",
         {Op::Execute, kParm, {u"Home"}, nullptr},
         {nullptr, nullptr, S_OK, kNoThrow},
         {kExecEnter, kExecLeave}},
        {"execute: more arguments than placeholders",
         {Op::Execute, u"//characteristic", {u"Home"}, nullptr},
         {nullptr, nullptr, S_OK, kNoThrow},
         {kExecEnter, kExecLeave}},
        {"execute: malformed XPath",
         {Op::Execute, kMalformed, {u"Home"}, nullptr},
         {nullptr, nullptr, E_FAIL, kQueryFailed},
         {kExecEnter, InfoLine(malformed), kExecThrow}},
        {"execute: argument of 65,536 characters",
         {Op::Execute, kEntry, {kTooLong.c_str()}, nullptr},
         {nullptr, nullptr, E_INVALIDARG, {E_INVALIDARG, u"XPath query failed", kExec}},
         {kExecEnter, kExecThrow}},
        {"execute: missing template",
         {Op::Execute, nullptr, {}, nullptr},
         {nullptr, nullptr, kUntouched, {E_INVALIDARG, u"NULL query template", kExec}},
         {kExecEnter}},

        // The value form.
        {"value: an attribute",
         {Op::Value, kParmValue, {u"Home", u"Host"}, nullptr},
         {kHomeHostValue, u"home.example", S_OK, kNoThrow},
         Read(kHomeHostValue, kQueryLeave)},
        {"value: the other entry's parameter of that name",
         {Op::Value, kParmValue, {u"Office", u"Host"}, nullptr},
         {u"//characteristic[@type=\"Office\"]/parm/@value", u"office.example", S_OK, kNoThrow},
         Read(Expanded(kParmValue, {u"Office", u"Host"}), kQueryLeave)},
        {"value: nested characteristic",
         {Op::Value, kParmValue, {u"Inner", u"Depth"}, nullptr},
         {u"//parm[@name=\"Depth\"]/@value", u"2", S_OK, kNoThrow},
         Read(Expanded(kParmValue, {u"Inner", u"Depth"}), kQueryLeave)},
        {"value: empty value",
         {Op::Value, kParmValue, {u"Home", u"Empty"}, nullptr},
         {u"//parm[@name=\"Empty\"]/@value", u"", S_OK, kNoThrow},
         Read(Expanded(kParmValue, {u"Home", u"Empty"}), kQueryLeave)},
        {"value: percent sign at the end of a name",
         {Op::Value, u"//parm[@name=\"50%\"]/@value", {}, nullptr},
         {u"//parm[@name=\"50%\"]/@value", u"half", S_OK, kNoThrow},
         Read(u"//parm[@name=\"50%\"]/@value", kQueryLeave)},
        {"value: upper-case S after a percent sign",
         {Op::Value, u"//parm[@name=\"%S\"]/@value", {}, nullptr},
         {u"//parm[@name=\"%S\"]/@value", u"upper", S_OK, kNoThrow},
         Read(u"//parm[@name=\"%S\"]/@value", kQueryLeave)},
        {"value: two percent signs before s",
         {Op::Value, u"//parm[@name=\"%%s\"]/@value", {u"Host"}, nullptr},
         {u"//parm[@name=\"%Host\"]/@value", u"percent", S_OK, kNoThrow},
         Read(u"//parm[@name=\"%Host\"]/@value", kQueryLeave)},
        {"value: argument of 65,535 characters",
         {Op::Value, kEntry, {kLongest.c_str()}, nullptr},
         {nullptr, nullptr, S_OK, kNoNode},
         Read(Expanded(kEntry, {kLongest.c_str()}), kQueryThrow)},
        {"value: an element",
         {Op::Value, kParm, {u"Home", u"Host"}, nullptr},
         {kHomeHost, nullptr, S_OK, kWrongType},
         Read(kHomeHost, kQueryThrow)},
        {"value: a parameter without value",
         {Op::Value, kParmValue, {u"Home", u"Bare"}, nullptr},
         {nullptr, nullptr, S_OK, kNoNode},
         Read(Expanded(kParmValue, {u"Home", u"Bare"}), kQueryThrow)},
        {"value: no match",
         {Op::Value, kEntry, {u"Nowhere"}, nullptr},
         {nullptr, nullptr, S_OK, kNoNode},
         Read(nowhere, kQueryThrow)},
        {"value: count mismatch",
         {Op::Value, kParmValue, {u"Home"}, nullptr},
         {nullptr, nullptr, S_OK, kNoNode},
         {kQueryEnter, kExecEnter, kExecLeave, kQueryThrow}},
        {"value: malformed XPath",
         {Op::Value, kMalformed, {u"Home"}, nullptr},
         {nullptr, nullptr, S_OK, kQueryFailed},
         {kQueryEnter, kExecEnter, InfoLine(malformed), kExecThrow, kQueryThrow}},
        {"value: missing template",
         {Op::Value, nullptr, {}, nullptr},
         {nullptr, nullptr, S_OK, {E_INVALIDARG, u"NULL query template", kQuery}},
         {kQueryEnter}},

        // The attribute form.
        {"attribute: value of a parameter",
         {Op::Attribute, kParm, {u"Home", u"Host"}, u"value"},
         {kHomeHost, u"home.example", S_OK, kNoThrow},
         Read(kHomeHost, kQueryLeave)},
        {"attribute: name of a parameter",
         {Op::Attribute, kParm, {u"Office", u"Host"}, u"name"},
         {u"//characteristic[@type=\"Office\"]/parm", u"Host", S_OK, kNoThrow},
         Read(Expanded(kParm, {u"Office", u"Host"}), kQueryLeave)},
        {"attribute: type of a characteristic",
         {Op::Attribute, kEntry, {u"Office"}, u"type"},
         {u"//characteristic[@type=\"Office\"]", u"Office", S_OK, kNoThrow},
         Read(office, kQueryLeave)},
        {"attribute: empty value",
         {Op::Attribute, kParm, {u"Home", u"Empty"}, u"value"},
         {u"//parm[@name=\"Empty\"]", u"", S_OK, kNoThrow},
         Read(Expanded(kParm, {u"Home", u"Empty"}), kQueryLeave)},
        {"attribute: missing attribute",
         {Op::Attribute, kParm, {u"Home", u"Bare"}, u"value"},
         {u"//parm[@name=\"Bare\"]", nullptr, S_OK, kWrongType},
         Read(Expanded(kParm, {u"Home", u"Bare"}), kQueryThrow)},
        {"attribute: an attribute node",
         {Op::Attribute, kParmValue, {u"Home", u"Host"}, u"value"},
         {kHomeHostValue,
          nullptr,
          S_OK,
          {E_NOINTERFACE, u"Could not retrieve element from node", kQuery}},
         Read(kHomeHostValue, kQueryThrow)},
        {"attribute: no match",
         {Op::Attribute, kEntry, {u"Nowhere"}, u"type"},
         {nullptr, nullptr, S_OK, kNoNode},
         Read(nowhere, kQueryThrow)},
        {"attribute: count mismatch",
         {Op::Attribute, kEntry, {}, u"type"},
         {nullptr, nullptr, S_OK, kNoNode},
         {kQueryEnter, kExecEnter, kExecLeave, kQueryThrow}},
        {"attribute: malformed XPath",
         {Op::Attribute, kMalformed, {u"Home"}, u"type"},
         {nullptr, nullptr, S_OK, kQueryFailed},
         {kQueryEnter, kExecEnter, InfoLine(malformed), kExecThrow, kQueryThrow}},
        {"attribute: missing template",
         {Op::Attribute, nullptr, {}, u"value"},
         {nullptr, nullptr, S_OK, {E_INVALIDARG, u"NULL query template", kQuery}},
         {kQueryEnter}},
    };
    return cases;
}

// What one call gave back.
struct Outcome {
    IXMLDOMNode* node = nullptr;
    // Stays in place when a call throws or returns no text, so it can't be mistaken for an empty
    // value.
    std::u16string text = u"(no text)";
    LONG hr = kUntouched;
    ExceptionFields thrown = kNoThrow;
    std::string file;
};

// Fields the call never reached keep their initial values. After an exception node and text are
// untouched, but hr may have been written: a malformed XPath stores E_FAIL and then throws.
Outcome RunCall(CMQuery& q, const Call& call) {
    Args args;
    for (const char16_t* a : call.args)
        args.push_back(W(a));
    const WCHAR* templ = call.templ != nullptr ? W(call.templ) : nullptr;
    Outcome out;
    try {
        if (call.op == Op::Execute) {
            // The returned reference is handed on as a raw pointer, and the caller of RunCall has
            // to release it.
            out.node = q.ExecuteXPathQuery(templ, args, &out.hr);
        } else {
            WCHAR* attribute = const_cast<WCHAR*>(W(call.attribute));
            HeapPtr<WCHAR> text(call.op == Op::Value
                                    ? q.QueryParamStrValue(templ, args)
                                    : q.QueryParamStrValue(templ, args, attribute));
            // Copied while the holder still has the buffer, because out outlives it.
            out.text = U(text.get());
        }
    } catch (const CSimpleExcept& e) {
        out.thrown = ExceptionFields{e.m_hr, U(e.m_pszMessage), e.m_pszFunction};
        out.file = e.m_pszFile;
        EXPECT_TRUE(ThrownWhereItSays(e));
    }
    return out;
}

// The length is compared first, since the unsigned subtraction would wrap for a text shorter than
// the tail: 3 characters against the 18 of "jxconnmgrutils.cpp" give false at once.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(ReadCasesTest, EachReadGivesItsResultExceptionAndTrace) {
    CMQuery q(W(u"CM_GPRSEntries"));
    // Taken once, before the first case, so a change made by any case shows up.
    const std::string document = DocumentXml(q);
    for (const ReadCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Expect& expect = c.expect;
        ComPtr<IXMLDOMNode> selected(expect.node != nullptr ? SelectDirect(q, expect.node)
                                                            : nullptr);
        // Read after the test's own selection, so the count already includes the reference in
        // selected and should be the same after the call.
        ULONG refs = selected.get() != nullptr ? devplatform::RefCount(selected.get()) : 0;
        devplatform::LiveCounts before = HeldByCallers();
        // Comes after the direct selection and the counting, so that only the call's own lines are
        // compared.
        RestartCapture();
        Outcome out = RunCall(q, c.call);
        EXPECT_EQ(Captured(), c.lines);
        EXPECT_EQ(out.thrown, expect.thrown);
        // Only the end of the path is compared, as the folder in front of it depends on the build.
        if (expect.thrown.hr != S_OK) {
            EXPECT_TRUE(EndsWith(out.file, "jxconnmgrutils.cpp")) << out.file;
        }
        if (c.call.op == Op::Execute) {
            EXPECT_EQ(out.hr, expect.hr);
            // Pointer identity: the operation must return the very node that the direct selection
            // found, or null where no node is expected.
            EXPECT_EQ(out.node, selected.get()) << "the selected node";
            // Takes over the returned reference and drops it at the end of this block. Without it
            // the reference count and the held counts below would be one too high.
            ComPtr<IXMLDOMNode> returned(out.node);
        } else {
            EXPECT_EQ(out.text, expect.text != nullptr ? expect.text : u"(no text)");
        }
        if (selected.get() != nullptr) {
            EXPECT_EQ(devplatform::RefCount(selected.get()), refs) << "the node's references";
        }
        EXPECT_EQ(HeldByCallers(), before) << "nothing is held afterwards";
        EXPECT_EQ(DocumentXml(q), document) << "reading changes nothing";
    }
}

// Without a document object the two operations check their arguments in
// opposite orders; either way the exception comes before the guarded work.
TEST_F(ReadCasesTest, ArgumentChecksWithoutDocumentObject) {
    struct Case {
        Call call;
        ExceptionFields thrown;
    };
    // With template and document both missing, Execute names the document while the reads name the
    // template; the rows with a template show that the reads do check the document next.
    const Case cases[] = {
        {{Op::Execute, kEntry, {u"Office"}, nullptr},
         {E_INVALIDARG, u"NULL configuration document", kExec}},
        {{Op::Execute, nullptr, {}, nullptr},
         {E_INVALIDARG, u"NULL configuration document", kExec}},
        {{Op::Value, kParmValue, {u"Home", u"Host"}, nullptr},
         {E_INVALIDARG, u"NULL XML configuration", kQuery}},
        {{Op::Value, nullptr, {}, nullptr}, {E_INVALIDARG, u"NULL query template", kQuery}},
        {{Op::Attribute, kParm, {u"Home", u"Host"}, u"value"},
         {E_INVALIDARG, u"NULL XML configuration", kQuery}},
        {{Op::Attribute, nullptr, {}, u"value"}, {E_INVALIDARG, u"NULL query template", kQuery}},
    };
    CMQuery q(W(u"CM_GPRSEntries"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.call.op) << " "
                                        << (c.call.templ != nullptr ? "template" : "no template"));
        RestartCapture();
        // Declared outside the inner block so that the result survives it, while the document
        // object is away for the call alone.
        Outcome out;
        {
            DocumentObjectAway away(q);
            out = RunCall(q, c.call);
        }
        EXPECT_EQ(out.thrown, c.thrown);
        // Execute must throw before storing a result code; the reads have no such variable, so for
        // them this holds anyway.
        EXPECT_EQ(out.hr, kUntouched);
        EXPECT_EQ(out.node, nullptr);
        // The entry line stands alone, as neither a leave nor a throw line is printed for these
        // early failures.
        EXPECT_EQ(Captured(), Lines{c.call.op == Op::Execute ? kExecEnter : kQueryEnter});
    }
}

} // namespace
