/*
 * Checks how ExecuteXPathQuery fills an XPath template from an argument list, reports the expanded
 * text as an Information line and hands back the node it selects. A table drives the common
 * results through Select; separate tests cover what a row cannot express, such as an out variable
 * already in use or a document without its node. Expected nodes come from SelectDirect, which
 * takes no template, so the two selections can be compared. Where output is checked, the capture
 * restarts after the query object and the expected nodes exist, so their own output stays out of
 * it.
 */
#include "read_fixture.h"

#include <devplatform/control.h>
#include <devplatform/strsafe.h>

#include <utility>

namespace {

using SelectionTest = ReadTest;

// Select replaces this marker with the template's real length before the call, so the value itself
// is not passed on.
const ULONG kOwnLength = 0xFFFFFFFFu;

// One row of the document layer's selection: what goes in, the HRESULT, the
// node in the out variable afterwards and the Information line.
struct SelectCase {
    const char* name;
    const char16_t* templ; // null: missing template
    ULONG cch;             // kOwnLength: the template's own length
    std::vector<const char16_t*> args;
    HRESULT hr;
    // Compared by pointer, so this XPath must pick the very node the call returns. Null covers a
    // selection that finds nothing as well as a call that fails.
    const char16_t* node; // XPath of the node expected; null: none
    // Null and empty differ: the empty template row expects one Information line for an empty
    // XPath, while a refused row expects no line.
    const char16_t* info; // expanded XPath shown; null: no Information line
};

// The longest argument accepted, and one character more: 65,535 characters still reach the
// selection and give S_FALSE, 65,536 give E_INVALIDARG without an Information line.
const std::u16string kLongest(65535, u'a');
const std::u16string kTooLong(65536, u'a');
const std::u16string kTooLongTemplate(65536, u'/');
// Built from kLongest, so it must stay below it: objects in one file are initialised in the order
// they are defined.
const std::u16string kLongestXPath = u"//parm[@name=\"" + kLongest + u"\"]";

// W only casts the pointer, so a null argument is still null when it goes into the list, as the
// row with the missing argument text needs.
HRESULT Select(ConfigMgrUtil_t& util, IXMLDOMNode** out, const SelectCase& c) {
    Args args;
    for (const char16_t* a : c.args)
        args.push_back(W(a));
    ULONG cch = c.cch;
    if (cch == kOwnLength)
        cch = c.templ != nullptr ? static_cast<ULONG>(std::char_traits<char16_t>::length(c.templ))
                                 : 0;
    return util.ExecuteXPathQuery(out, cch, c.templ != nullptr ? W(c.templ) : nullptr, args);
}

TEST_F(SelectionTest, DocumentLayerSelectionResults) {
    // The two explicit lengths stop right before JUNK: //parm[@name="Depth"] is 21 characters, and
    // the same text with %s in place of Depth is 18. The second counts the template, not the 21
    // characters it expands to.
    const SelectCase cases[] = {
        {"match",
         u"//characteristic[@type=\"%s\"]",
         kOwnLength,
         {u"Office"},
         S_OK,
         u"//characteristic[@type=\"Office\"]",
         u"//characteristic[@type=\"Office\"]"},
        {"no match",
         u"//characteristic[@type=\"%s\"]",
         kOwnLength,
         {u"Nowhere"},
         S_FALSE,
         nullptr,
         u"//characteristic[@type=\"Nowhere\"]"},
        {"no placeholder, empty list",
         u"//characteristic[@type=\"Inner\"]",
         kOwnLength,
         {},
         S_OK,
         u"//characteristic[@type=\"Inner\"]",
         u"//characteristic[@type=\"Inner\"]"},
        {"fewer arguments than placeholders", u"%s%s", kOwnLength, {u"a"}, S_OK, nullptr, nullptr},
        {"more arguments than placeholders", u"//parm", kOwnLength, {u"a"}, S_OK, nullptr, nullptr},
        {"empty template, empty list", u"", kOwnLength, {}, E_FAIL, nullptr, u""},
        {"malformed XPath", u"//parm[", kOwnLength, {}, E_FAIL, nullptr, u"//parm["},
        {"percent sign at the end",
         u"//parm[@name=\"%s\"]%",
         kOwnLength,
         {u"Host"},
         E_FAIL,
         nullptr,
         u"//parm[@name=\"Host\"]%"},
        {"argument of 65,535 characters",
         u"//parm[@name=\"%s\"]",
         kOwnLength,
         {kLongest.c_str()},
         S_FALSE,
         nullptr,
         kLongestXPath.c_str()},
        {"argument of 65,536 characters",
         u"//parm[@name=\"%s\"]",
         kOwnLength,
         {kTooLong.c_str()},
         E_INVALIDARG,
         nullptr,
         nullptr},
        {"template of 65,536 characters",
         kTooLongTemplate.c_str(),
         kOwnLength,
         {},
         E_INVALIDARG,
         nullptr,
         nullptr},
        {"missing argument text",
         u"//parm[@name=\"%s\"]",
         kOwnLength,
         {nullptr},
         E_INVALIDARG,
         nullptr,
         nullptr},
        {"length ends before the text, no placeholder",
         u"//parm[@name=\"Depth\"]JUNK",
         21,
         {},
         S_OK,
         u"//parm[@name=\"Depth\"]",
         u"//parm[@name=\"Depth\"]"},
        {"length ends before the text, after a placeholder",
         u"//parm[@name=\"%s\"]JUNK",
         18,
         {u"Depth"},
         S_OK,
         u"//parm[@name=\"Depth\"]",
         u"//parm[@name=\"Depth\"]"},
    };
    // Shared by all rows, so a row that fails must also leave the document fit for the next one.
    CMQuery q(W(u"CM_GPRSEntries"));
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched before the counts are taken, so the reference held here is part of the baseline.
        ComPtr<IXMLDOMNode> expected(c.node != nullptr ? SelectDirect(q, c.node) : nullptr);
        devplatform::LiveCounts before = HeldByCallers();
        RestartCapture();
        IXMLDOMNode* node = nullptr;
        EXPECT_EQ(Select(*q.m_pUtil, &node, c), c.hr);
        EXPECT_EQ(Captured(), c.info != nullptr ? Lines{InfoLine(c.info)} : Lines{});
        EXPECT_EQ(node, expected.get());
        // Gives back the reference the call handed out, before the counts are compared; rows
        // without a node pass null here.
        ReleaseInterface(&node);
        EXPECT_EQ(HeldByCallers(), before);
    }
}

// Rows about the out variable: it is left alone when the call does nothing,
// and emptied when it already held a node.
TEST_F(SelectionTest, OutVariableRows) {
    CMQuery q(W(u"CM_GPRSEntries"));
    ComPtr<IXMLDOMNode> held(SelectDirect(q, u"//characteristic[@type=\"Home\"]"));
    // The baseline includes the reference that held owns.
    const ULONG refs = devplatform::RefCount(held.get());
    const Args office{W(u"Office")};
    const WCHAR* templ = W(u"//characteristic[@type=\"%s\"]");
    const ULONG cch = static_cast<ULONG>(lstrlenW(templ));
    RestartCapture();

    // Borrowed without AddRef, which works because the next call must neither release nor replace
    // it.
    IXMLDOMNode* out = held.get();
    EXPECT_EQ(q.m_pUtil->ExecuteXPathQuery(&out, 0, nullptr, Args{}), S_OK);
    EXPECT_EQ(out, held.get()) << "missing template: untouched";
    EXPECT_EQ(q.m_pUtil->ExecuteXPathQuery(nullptr, cch, templ, office), S_OK);
    EXPECT_EQ(Captured(), Lines{}) << "missing template or out pointer: no Information line";
    EXPECT_EQ(devplatform::RefCount(held.get()), refs);

    // Gives out a reference of its own. The call releases that one; without it, the reference
    // owned by held would be used up.
    held->AddRef();
    out = held.get();
    // The same template and argument give S_OK in the table, where out starts empty; here the node
    // held on entry turns the result into E_FAIL, though the Information line is still written.
    EXPECT_EQ(q.m_pUtil->ExecuteXPathQuery(&out, cch, templ, office), E_FAIL);
    EXPECT_EQ(out, nullptr) << "a node held on entry is released";
    EXPECT_EQ(devplatform::RefCount(held.get()), refs);
    EXPECT_EQ(Captured(), Lines{InfoLine(u"//characteristic[@type=\"Office\"]")});
}

TEST_F(SelectionTest, DocumentWithoutNodeFailsAfterTheInformationLine) {
    CMQuery q(W(u"CM_GPRSEntries"));
    IXMLDOMNode* docNode = std::exchange(q.m_pUtil->m_pDocNode, nullptr);
    RestartCapture();
    IXMLDOMNode* out = nullptr;
    HRESULT hr = q.m_pUtil->ExecuteXPathQuery(&out, 2, W(u"%s"), Args{W(u"//parm")});
    // Put back before anything is checked, so the query object is whole again when it is
    // destroyed.
    q.m_pUtil->m_pDocNode = docNode;
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Captured(), Lines{InfoLine(u"//parm")});
}

TEST_F(SelectionTest, OverlongArgumentIsRefusedBeforeAnyAllocation) {
    CMQuery q(W(u"CM_GPRSEntries"));
    Args args{W(kTooLong)};
    IXMLDOMNode* out = nullptr;
    RestartCapture();
    // Read after the list is built and the capture restarted, so that their allocations are not
    // counted against the call.
    uint64_t seen = devplatform::AllocationsSeen();
    // Moving the list in keeps the call itself from allocating.
    EXPECT_EQ(q.m_pUtil->ExecuteXPathQuery(&out, 2, W(u"%s"), std::move(args)), E_INVALIDARG);
    EXPECT_EQ(devplatform::AllocationsSeen(), seen);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Captured(), Lines{});
}

TEST_F(SelectionTest, ReleaseInterfaceReleasesOnceAndEmpties) {
    CMQuery q(W(u"CM_GPRSEntries"));
    IXMLDOMNode* empty = nullptr;
    ReleaseInterface(&empty);
    EXPECT_EQ(empty, nullptr);

    ComPtr<IXMLDOMNode> node(SelectDirect(q, u"//parm"));
    const ULONG refs = devplatform::RefCount(node.get());
    // The reference that the first ReleaseInterface gives back; node keeps its own, so the count
    // returns to refs.
    node->AddRef();
    IXMLDOMNode* held = node.get();
    ReleaseInterface(&held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(devplatform::RefCount(node.get()), refs);
    ReleaseInterface(&held);
    EXPECT_EQ(devplatform::RefCount(node.get()), refs) << "a second call does nothing";
}

} // namespace
