/*
 * Tests the ConfigMgrUtil_t methods that build, change and search a provisioning document, mostly
 * by tables of cases run in a loop. A case names a call, its expected result code and the document
 * text expected afterwards; the loop sets up the objects, restarts the output capture, makes the
 * call and compares. Rejected preconditions are expected to print a fixed number of check reports,
 * while calls that get past them must print nothing, even when they fail. Reference counts and
 * live object counts taken before a call show whether it kept or lost anything.
 */
#include "edit_support.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <string>

namespace {

using PrimitivesTest = LibraryTest;

// The tests compare serialised documents with this text character by character, so it is written
// as the serialiser puts it out: no white space between tags, double quotes, and empty elements
// closed with "/>".
const char16_t kSmallDocument[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
    u"<characteristic type=\"Home\"><parm name=\"UserName\" value=\"alice\"/></characteristic>"
    u"</characteristic></wap-provisioningdoc>";

// What a case takes away from the document object for the call.
enum class Without { Nothing, Document, DocumentNode };

// Takes one of the document object's pointers away until the end of scope.
class Detached {
public:
    // Both pointers are saved before either is cleared. Nothing is released, so the objects live
    // on while the utility object sees a null pointer.
    Detached(ConfigMgrUtil_t& util, Without what)
        : util_(util), doc_(util.m_pDoc), node_(util.m_pDocNode) {
        if (what == Without::Document)
            util.m_pDoc = nullptr;
        if (what == Without::DocumentNode)
            util.m_pDocNode = nullptr;
    }
    // Puts both pointers back, whichever was cleared. The utility object has to outlive this one.
    ~Detached() {
        util_.m_pDoc = doc_;
        util_.m_pDocNode = node_;
    }

private:
    ConfigMgrUtil_t& util_;
    IXMLDOMDocument* doc_;
    IXMLDOMNode* node_;
};

// What a precondition case hands to the primitive.
struct CallArgs {
    ConfigMgrUtil_t* util;
    IXMLDOMNode* element; // an element of the document
    IXMLDOMNode* orphan;  // a new element without a parent
    // Passed to the call by address. It is null or, in an outHeld case, borrows a node; a call
    // that wrote to it would overwrite the borrowed pointer, which the test then notices.
    IXMLDOMNode* outNode;
    IXMLDOMElement* outElement;
    WCHAR* outText;
};

// One call that has to be turned away before it does any work. The case describes the state on
// entry and the exact refusal expected.
struct PreconditionCase {
    const char* name;
    Without without;
    bool outHeld; // the out node (or text) holds something on entry
    HRESULT expected;
    // Exact number of report lines. Each failed check prints its own: SetStringAttribute with
    // node, name and value all null gives 3. GetElementInterface and SetIntAttribute refuse
    // without a report and have 0.
    size_t reports;
    // A plain function pointer, so the lambdas in the table cannot capture; whatever they need
    // comes through CallArgs, by reference so that writes to the out fields stay visible.
    HRESULT (*call)(CallArgs& a);
};

// With CM_GPRSEntries filled in, this matches an element of kSmallDocument. The refusals that use
// it therefore come from the one thing made wrong and not from a search without a result.
const WCHAR* const kTopLevelPattern = W(u"/wap-provisioningdoc/characteristic[@type=\"%s\"]");

// The cases mostly spoil one argument and leave the others usable, so the refusal can be put down
// to that argument; a few spoil several to count the reports. SelectNodeFormatted answers its
// failed preconditions with E_FAIL, the other methods with E_INVALIDARG.
const PreconditionCase kPreconditions[] = {
    {"GetElementInterface, null node", Without::Nothing, false, E_INVALIDARG, 0,
     [](CallArgs& a) { return a.util->GetElementInterface(nullptr, &a.outElement); }},
    {"SetStringAttribute, null node", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->SetStringAttribute(nullptr, W(u"value"), W(u"x")); }},
    {"SetStringAttribute, null name", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->SetStringAttribute(a.element, nullptr, W(u"x")); }},
    {"SetStringAttribute, null value", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->SetStringAttribute(a.element, W(u"value"), nullptr); }},
    {"SetStringAttribute, everything null", Without::Nothing, false, E_INVALIDARG, 3,
     [](CallArgs& a) { return a.util->SetStringAttribute(nullptr, nullptr, nullptr); }},
    {"SetIntAttribute, null node", Without::Nothing, false, E_INVALIDARG, 0,
     [](CallArgs& a) { return a.util->SetIntAttribute(nullptr, W(u"value"), 1); }},
    {"SetIntAttribute, null name", Without::Nothing, false, E_INVALIDARG, 0,
     [](CallArgs& a) { return a.util->SetIntAttribute(a.element, nullptr, 1); }},
    {"SetTypeAttribute, null node", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->SetTypeAttribute(nullptr, W(u"T")); }},
    {"SetTypeAttribute, null type", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->SetTypeAttribute(a.element, nullptr); }},
    {"SetTypeAttribute, both null", Without::Nothing, false, E_INVALIDARG, 2,
     [](CallArgs& a) { return a.util->SetTypeAttribute(nullptr, nullptr); }},
    {"CreateElementNode, no document", Without::Document, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->CreateElementNode(NODE_ELEMENT, W(u"parm"), &a.outNode); }},
    {"CreateElementNode, null name", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->CreateElementNode(NODE_ELEMENT, nullptr, &a.outNode); }},
    {"CreateElementNode, out node held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->CreateElementNode(NODE_ELEMENT, W(u"parm"), &a.outNode); }},
    {"AppendChildNode, no parent after the default", Without::DocumentNode, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AppendChildNode(nullptr, a.orphan, &a.outNode); }},
    {"AppendChildNode, null child", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AppendChildNode(a.element, nullptr, &a.outNode); }},
    {"AppendChildNode, out node held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AppendChildNode(a.element, a.orphan, &a.outNode); }},
    {"AppendChildNode without out node, no parent after the default", Without::DocumentNode, false,
     E_INVALIDARG, 1, [](CallArgs& a) { return a.util->AppendChildNode(nullptr, a.orphan); }},
    {"AppendChildNode without out node, null child", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AppendChildNode(a.element, nullptr); }},
    {"CreateChildElement, no parent after the default", Without::DocumentNode, false, E_INVALIDARG,
     1,
     [](CallArgs& a) {
         // A null parent alone is allowed and stands for the document node. The call fails only
         // because the document node is taken away too, which leaves no parent even after the
         // default.
         return a.util->CreateChildElement(nullptr, NODE_ELEMENT, W(u"parm"), &a.outNode);
     }},
    {"CreateChildElement, null name", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) {
         return a.util->CreateChildElement(a.element, NODE_ELEMENT, nullptr, &a.outNode);
     }},
    {"CreateChildElement, out node held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) {
         // Parent and name are fine here; the call is refused because the out slot is not empty,
         // where a new pointer would overwrite the one it holds.
         return a.util->CreateChildElement(a.element, NODE_ELEMENT, W(u"parm"), &a.outNode);
     }},
    {"CreateProvisioningRoot, no document", Without::Document, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->CreateProvisioningRoot(&a.outNode); }},
    {"CreateProvisioningRoot, out node held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->CreateProvisioningRoot(&a.outNode); }},
    {"AddCharacteristic, null parent", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AddCharacteristic(nullptr, W(u"T"), &a.outNode); }},
    {"AddCharacteristic, null type", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AddCharacteristic(a.element, nullptr, &a.outNode); }},
    {"AddCharacteristic, out node held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AddCharacteristic(a.element, W(u"T"), &a.outNode); }},
    {"AddNoCharacteristic, null parent", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AddNoCharacteristic(nullptr, W(u"T"), &a.outNode); }},
    {"AddNoCharacteristic, null type", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AddNoCharacteristic(a.element, nullptr, &a.outNode); }},
    {"AddNoCharacteristic, out node held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->AddNoCharacteristic(a.element, W(u"T"), &a.outNode); }},
    {"FormatOneArg, null pattern", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->FormatOneArg(nullptr, W(u"x"), &a.outText); }},
    {"FormatOneArg, null argument", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->FormatOneArg(W(u"[%s]"), nullptr, &a.outText); }},
    {"FormatOneArg, out text held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->FormatOneArg(W(u"[%s]"), W(u"x"), &a.outText); }},
    {"FormatOneArg, everything wrong", Without::Nothing, true, E_INVALIDARG, 3,
     [](CallArgs& a) { return a.util->FormatOneArg(nullptr, nullptr, &a.outText); }},
    {"SelectNodeFormatted, no document node", Without::DocumentNode, false, E_FAIL, 1,
     [](CallArgs& a) {
         return a.util->SelectNodeFormatted(kTopLevelPattern, W(u"CM_GPRSEntries"), &a.outNode);
     }},
    {"SelectNodeFormatted, null pattern", Without::Nothing, false, E_FAIL, 1,
     [](CallArgs& a) {
         return a.util->SelectNodeFormatted(nullptr, W(u"CM_GPRSEntries"), &a.outNode);
     }},
    {"SelectNodeFormatted, null argument", Without::Nothing, false, E_FAIL, 1,
     [](CallArgs& a) {
         return a.util->SelectNodeFormatted(kTopLevelPattern, nullptr, &a.outNode);
     }},
    {"SelectNodeFormatted, out node held", Without::Nothing, true, E_FAIL, 1,
     [](CallArgs& a) {
         return a.util->SelectNodeFormatted(kTopLevelPattern, W(u"CM_GPRSEntries"), &a.outNode);
     }},
    {"GetTopLevelCharacteristic, no document", Without::Document, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->GetTopLevelCharacteristic(W(u"CM_New"), &a.outNode); }},
    {"GetTopLevelCharacteristic, null type", Without::Nothing, false, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->GetTopLevelCharacteristic(nullptr, &a.outNode); }},
    {"GetTopLevelCharacteristic, out node held", Without::Nothing, true, E_INVALIDARG, 1,
     [](CallArgs& a) { return a.util->GetTopLevelCharacteristic(W(u"CM_New"), &a.outNode); }},
};

// A node without a parent answers S_FALSE, which passes the check, and leaves the pointer null.
// The parent's reference is released on return.
bool HasParent(IXMLDOMNode* node) {
    ComPtr<IXMLDOMNode> parent;
    EXPECT_GE(node->get_parentNode(parent.out()), 0);
    return parent.get() != nullptr;
}

// All cases share one utility object and one document. This works because a refused call must
// change nothing, and each round checks exactly that before the next begins.
TEST_F(PrimitivesTest, PreconditionFailuresLeaveTheDocumentAndTheOutNodeAlone) {
    ConfigMgrUtil_t util;
    LoadDocument(util.m_pDoc, kSmallDocument);
    ComPtr<IXMLDOMNode> element(Select(util.m_pDocNode, u"//characteristic[@type=\"Home\"]"));
    ComPtr<IXMLDOMNode> held(Select(util.m_pDocNode, u"//parm"));
    ComPtr<IXMLDOMNode> orphan;
    // Made by the method under test, with valid arguments, and attached nowhere. The append cases
    // use it as a child that would be accepted.
    ASSERT_EQ(util.CreateElementNode(NODE_ELEMENT, W(u"orphan"), orphan.out()), S_OK);
    HeapPtr<WCHAR> heldText;
    ASSERT_EQ(util.FormatOneArg(W(u"held %s"), W(u"text"), heldText.out()), S_OK);
    ASSERT_NE(element.get(), nullptr);
    ASSERT_NE(held.get(), nullptr);
    // Serialised once; every case is compared with this same text, so a change left behind by one
    // case would also fail those after it.
    const std::string document = NodeXml(util.m_pDocNode);

    for (const PreconditionCase& c : kPreconditions) {
        SCOPED_TRACE(c.name);
        CallArgs a = {&util,        element.get(),
                      orphan.get(), c.outHeld ? held.get() : nullptr,
                      nullptr,      c.outHeld ? heldText.get() : nullptr};
        // The call gets a by reference, so the pointers as they were on entry are kept in a copy.
        const CallArgs entry = a;
        // A released or extra reference would leave the pointers looking right. The counts reveal
        // it, both for the node in the out slot and for the child offered to an append.
        const ULONG heldRefs = devplatform::RefCount(held.get());
        const ULONG orphanRefs = devplatform::RefCount(orphan.get());
        // Drops what was printed before, so the reports counted below come from this call alone.
        RestartCapture();
        HRESULT hr;
        {
            // The block ends before the checks because they read util.m_pDocNode, which has to be
            // restored by then.
            Detached detached(util, c.without);
            hr = c.call(a);
        }
        EXPECT_EQ(hr, c.expected);
        Lines lines = Captured();
        EXPECT_EQ(CountCheckReports(lines), c.reports);
        // Together with the count above, this proves that each printed line is a check report.
        EXPECT_EQ(lines.size(), c.reports) << "nothing but the reports is printed";
        EXPECT_EQ(a.outNode, entry.outNode);
        EXPECT_EQ(a.outText, entry.outText);
        EXPECT_EQ(a.outElement, nullptr);
        // Compares the characters too: an unchanged pointer does not show that the buffer was left
        // alone.
        EXPECT_EQ(U(heldText.get()), u"held text");
        EXPECT_EQ(devplatform::RefCount(held.get()), heldRefs);
        EXPECT_EQ(devplatform::RefCount(orphan.get()), orphanRefs);
        EXPECT_FALSE(HasParent(orphan.get()));
        EXPECT_EQ(NodeXml(util.m_pDocNode), document);
    }
}

// One lookup that either finds an element of the given type or creates it.
struct TopLevelCase {
    const char* name;
    const char16_t* document; // null: a fresh document object; "": loaded from nothing
    std::u16string type;
    // An empty string means the document stays as loaded. A case with a null document must fill
    // this in, because the test then has no loaded text to fall back on.
    std::u16string after;
    const char16_t* returned; // XPath, in the document afterwards, of the element returned
};

// Only direct children of the root count, and the first in document order wins; a match deeper
// down does not stop a new element from being appended at the end. The type is compared as plain
// text, whatever quotes or brackets it has. Put straight into [@type="..."], the last case would
// read [@type="x" or "a"="a"] and select the element of type A; expected is a new second element
// with that odd type.
TEST_F(PrimitivesTest, TopLevelCharacteristicIsTheFirstDirectChildOfTheRootOrANewLastOne) {
    const TopLevelCase cases[] = {
        {"fresh document", nullptr, u"CM_GPRSEntries",
         u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"/></wap-provisioningdoc>",
         u"/wap-provisioningdoc/characteristic"},
        {"document loaded from nothing", u"", u"CM_ProxyEntries",
         u"<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\"/></wap-provisioningdoc>",
         u"/wap-provisioningdoc/characteristic"},
        {"type present",
         u"<wap-provisioningdoc><characteristic type=\"A\" id=\"1\"/>"
         u"<characteristic type=\"T\" id=\"2\"><parm name=\"p\"/></characteristic>"
         u"</wap-provisioningdoc>",
         u"T", u"", u"//*[@id=\"2\"]"},
        {"two candidates",
         u"<wap-provisioningdoc><characteristic type=\"T\" id=\"1\"/>"
         u"<characteristic type=\"T\" id=\"2\"/></wap-provisioningdoc>",
         u"T", u"", u"//*[@id=\"1\"]"},
        {"type only deeper",
         u"<wap-provisioningdoc><characteristic type=\"Outer\">"
         u"<characteristic type=\"T\" id=\"deep\"/></characteristic>"
         u"</wap-provisioningdoc>",
         u"T",
         u"<wap-provisioningdoc><characteristic type=\"Outer\"><characteristic type=\"T\" "
         u"id=\"deep\"/></characteristic><characteristic type=\"T\"/></wap-provisioningdoc>",
         u"/wap-provisioningdoc/characteristic[2]"},
        {"type holding both quote kinds",
         u"<wap-provisioningdoc><characteristic type=\"a\" id=\"1\"/>"
         u"<characteristic type=\"a&quot;b'c\" id=\"2\"/>"
         u"</wap-provisioningdoc>",
         u"a\"b'c", u"", u"//*[@id=\"2\"]"},
        {"type holding a bracket",
         u"<wap-provisioningdoc><characteristic type=\"x\" id=\"1\"/>"
         u"<characteristic type=\"x]y\" id=\"2\"/></wap-provisioningdoc>",
         u"x]y", u"", u"//*[@id=\"2\"]"},
        {"type written as an always-true test",
         u"<wap-provisioningdoc>"
         u"<characteristic type=\"A\" id=\"1\"/>"
         u"</wap-provisioningdoc>",
         u"x\" or \"a\"=\"a",
         u"<wap-provisioningdoc><characteristic type=\"A\" id=\"1\"/><characteristic "
         u"type=\"x&quot; or &quot;a&quot;=&quot;a\"/></wap-provisioningdoc>",
         u"/wap-provisioningdoc/characteristic[2]"},
    };
    for (const TopLevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigMgrUtil_t util;
        if (c.document != nullptr && *c.document != 0)
            LoadDocument(util.m_pDoc, c.document);
        // LoadDocument cannot be used for this, as it demands a successful parse. What the load
        // returns is left unchecked; only the empty document it leaves behind matters.
        if (c.document != nullptr && *c.document == 0) {
            Bstr nothing(u"");
            VARIANT_BOOL loaded = VARIANT_TRUE;
            util.m_pDoc->loadXML(nothing.get(), &loaded);
            EXPECT_EQ(NodeXml(util.m_pDocNode), "");
        }
        const std::string after = Narrow(c.after.empty() ? c.document : c.after);
        RestartCapture();
        ComPtr<IXMLDOMNode> first;
        EXPECT_EQ(util.GetTopLevelCharacteristic(W(c.type), first.out()), S_OK);
        EXPECT_EQ(NodeXml(util.m_pDocNode), after);
        ComPtr<IXMLDOMNode> again;
        // The second call has to find what the first one found or made, otherwise each lookup
        // would add another element.
        EXPECT_EQ(util.GetTopLevelCharacteristic(W(c.type), again.out()), S_OK);
        EXPECT_EQ(NodeXml(util.m_pDocNode), after) << "the second call adds nothing";
        // Selected only after the calls, because in the cases that create an element there is
        // nothing to select before.
        ComPtr<IXMLDOMNode> expected(Select(util.m_pDocNode, c.returned));
        ASSERT_NE(expected.get(), nullptr);
        // Identity of objects, which is stricter than equal XML: two elements of the same type
        // would serialise alike.
        EXPECT_EQ(first.get(), expected.get());
        EXPECT_EQ(again.get(), expected.get());
        EXPECT_EQ(AttributeOf(first.get(), u"type"), c.type);
        EXPECT_EQ(Captured(), Lines{});
    }
}

// With or without quotes of both kinds: the limit is on the type as given.
TEST_F(PrimitivesTest, TopLevelCharacteristicTakesATypeOfTheLongestTextLength) {
    const std::u16string types[] = {std::u16string(65535, u'T'),
                                    Repeated<std::u16string>(u"a\"'", 65535)};
    for (const std::u16string& type : types) {
        // Three characters are enough to tell the two types apart in a failure message: TTT or
        // a"'.
        SCOPED_TRACE(Narrow(type.substr(0, 3)));
        ConfigMgrUtil_t util;
        ComPtr<IXMLDOMNode> made;
        ASSERT_EQ(util.GetTopLevelCharacteristic(W(type), made.out()), S_OK);
        // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of
        // characters, as EXPECT_EQ would.
        EXPECT_TRUE(AttributeOf(made.get(), u"type") == type);
        ComPtr<IXMLDOMNode> found;
        EXPECT_EQ(util.GetTopLevelCharacteristic(W(type), found.out()), S_OK);
        // The long type also has to be found again; if the search failed on it, the second call
        // would return a new element.
        EXPECT_EQ(found.get(), made.get());
    }
}

// One call that creates a node and puts it into the tree, together with the resulting document and
// the node handed back.
struct BuildCase {
    const char* name;
    bool fresh; // a fresh document object; else kSmallDocument, parent "Home"
    // Gets a null parent in the fresh cases. Several builders ignore the argument and pass null
    // themselves to reach the default.
    HRESULT (*build)(ConfigMgrUtil_t& util, IXMLDOMNode* parent, IXMLDOMNode** out);
    HRESULT expected;
    std::u16string after; // "" for an unchanged document
    std::string made;     // the out node; "" for none
};

// Covers where new nodes land, what the out node holds, and what is left after a failure. In the
// last case the null parent stands for the document node, which already has a root element, so a
// second one is refused with XMLDOM_E_HIERARCHY and no node is handed out.
TEST_F(PrimitivesTest, BuildersAppendAsLastChildAndDefaultToTheDocumentNode) {
    const std::u16string homeEnd = u"<parm name=\"UserName\" value=\"alice\"/></characteristic>";
    // Builds the expected document with added as the last child of Home. inHome(u"<parm/>") puts
    // <parm/> behind alice's parm and in front of the closing tag; homeEnd occurs once, so nothing
    // else changes.
    auto inHome = [&](const char16_t* added) {
        return Replaced(kSmallDocument, homeEnd,
                        u"<parm name=\"UserName\" value=\"alice\"/>" + std::u16string(added) +
                            u"</characteristic>");
    };
    const BuildCase cases[] = {
        {"CreateChildElement with a null parent", true,
         [](ConfigMgrUtil_t& util, IXMLDOMNode*, IXMLDOMNode** out) {
             return util.CreateChildElement(nullptr, NODE_ELEMENT, W(u"wap-provisioningdoc"), out);
         },
         S_OK, u"<wap-provisioningdoc/>", "<wap-provisioningdoc/>"},
        {"AppendChildNode with a null parent", true,
         [](ConfigMgrUtil_t& util, IXMLDOMNode*, IXMLDOMNode** out) {
             // child gives up its reference when the lambda returns; from then on the tree and the
             // out node keep the element alive.
             ComPtr<IXMLDOMNode> child;
             HRESULT hr = util.CreateElementNode(NODE_ELEMENT, W(u"root"), child.out());
             return SUCCEEDED(hr) ? util.AppendChildNode(nullptr, child.get(), out) : hr;
         },
         S_OK, u"<root/>", "<root/>"},
        {"AppendChildNode without out node, null parent", true,
         [](ConfigMgrUtil_t& util, IXMLDOMNode*, IXMLDOMNode**) {
             // Without an out node the tree alone holds the element once child is gone, and the
             // document text shows that it survives.
             ComPtr<IXMLDOMNode> child;
             HRESULT hr = util.CreateElementNode(NODE_ELEMENT, W(u"root"), child.out());
             return SUCCEEDED(hr) ? util.AppendChildNode(nullptr, child.get()) : hr;
         },
         S_OK, u"<root/>", ""},
        {"CreateProvisioningRoot", true,
         [](ConfigMgrUtil_t& util, IXMLDOMNode*, IXMLDOMNode** out) {
             return util.CreateProvisioningRoot(out);
         },
         S_OK, u"<wap-provisioningdoc/>", "<wap-provisioningdoc/>"},
        {"CreateChildElement under a parent", false,
         [](ConfigMgrUtil_t& util, IXMLDOMNode* parent, IXMLDOMNode** out) {
             return util.CreateChildElement(parent, NODE_ELEMENT, W(u"parm"), out);
         },
         S_OK, inHome(u"<parm/>"), "<parm/>"},
        {"AddCharacteristic", false,
         [](ConfigMgrUtil_t& util, IXMLDOMNode* parent, IXMLDOMNode** out) {
             return util.AddCharacteristic(parent, W(u"Entry"), out);
         },
         S_OK, inHome(u"<characteristic type=\"Entry\"/>"), "<characteristic type=\"Entry\"/>"},
        {"AddNoCharacteristic", false,
         [](ConfigMgrUtil_t& util, IXMLDOMNode* parent, IXMLDOMNode** out) {
             return util.AddNoCharacteristic(parent, W(u"Entry"), out);
         },
         S_OK, inHome(u"<nocharacteristic type=\"Entry\"/>"), "<nocharacteristic type=\"Entry\"/>"},
        // A type the document cannot hold: the half-made element leaves
        // its parent again, and only the out node holds it.
        {"AddCharacteristic whose type cannot be set", false,
         [](ConfigMgrUtil_t& util, IXMLDOMNode* parent, IXMLDOMNode** out) {
             // Half of a surrogate pair is no character that XML can hold, so the failure comes
             // from setting the type, after the element has been created.
             return util.AddCharacteristic(parent, W(u"\xD800"), out);
         },
         E_INVALIDARG, u"", "<characteristic/>"},
        {"AddNoCharacteristic whose type cannot be set", false,
         [](ConfigMgrUtil_t& util, IXMLDOMNode* parent, IXMLDOMNode** out) {
             return util.AddNoCharacteristic(parent, W(u"\xFFFF"), out);
         },
         E_INVALIDARG, u"", "<nocharacteristic/>"},
        {"CreateChildElement whose append is refused", false,
         [](ConfigMgrUtil_t& util, IXMLDOMNode*, IXMLDOMNode** out) {
             return util.CreateChildElement(nullptr, NODE_ELEMENT, W(u"second"), out);
         },
         XMLDOM_E_HIERARCHY, u"", ""},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigMgrUtil_t util;
        if (!c.fresh)
            LoadDocument(util.m_pDoc, kSmallDocument);
        ComPtr<IXMLDOMNode> parent(
            c.fresh ? nullptr : Select(util.m_pDocNode, u"//characteristic[@type=\"Home\"]"));
        // Counted after the document is loaded and the parent selected, so that the difference at
        // the end comes from the builder alone.
        const devplatform::LiveCounts before = devplatform::Live();
        RestartCapture();
        {
            // Lives in an inner block so that its reference is gone before the objects are counted
            // again.
            ComPtr<IXMLDOMNode> made;
            EXPECT_EQ(c.build(util, parent.get(), made.out()), c.expected);
            // An empty after stands for kSmallDocument, so it suits only the cases that load it;
            // the fresh ones have to spell out their result.
            EXPECT_EQ(NodeXml(util.m_pDocNode), Narrow(c.after.empty() ? kSmallDocument : c.after));
            EXPECT_EQ(made.get() != nullptr ? NodeXml(made.get()) : "", c.made);
            if (made.get() != nullptr) {
                // On success the returned node is in the tree. On failure a returned node must
                // stand alone, taken out of its parent again.
                EXPECT_EQ(HasParent(made.get()), SUCCEEDED(c.expected));
            }
        }
        EXPECT_EQ(Captured(), Lines{});
        // Checked for failures only: after a success the new node rightly stays in the document
        // and the counts differ.
        if (FAILED(c.expected)) {
            EXPECT_EQ(devplatform::Live(), before) << "the refused node is gone";
        }
    }
}

// One setter call on the node that target selects, with its effect given as a replacement in the
// text of kSmallDocument.
struct SetterCall {
    const char* name;
    const char16_t* target; // XPath of the node the setter gets
    HRESULT (*set)(ConfigMgrUtil_t& util, IXMLDOMNode* node);
    HRESULT expected;
    const char16_t* from; // part of kSmallDocument the call changes; null: none
    // Used only when from is set; both are null in the cases that leave the document alone.
    const char16_t* to;
};

// A node that exists but is no element gives E_NOINTERFACE without a report, unlike a null node,
// which the precondition cases expect to be refused with E_INVALIDARG. An existing attribute keeps
// its place when its value changes; a new one goes behind the others.
TEST_F(PrimitivesTest, AttributeSettersOnElementsAndOnOtherNodes) {
    const char16_t* parm = u"//parm";
    const char16_t* home = u"//characteristic[@type=\"Home\"]";
    const char16_t* attribute = u"//parm/@name";
    const char16_t* document = u"/";
    const char16_t* oldParm = u"<parm name=\"UserName\" value=\"alice\"/>";
    const SetterCall calls[] = {
        {"integer of all ones", parm,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) {
             // As a signed 32-bit LONG, 0xFFFFFFFF is -1, and the attribute has to say so rather
             // than 4294967295.
             return u.SetIntAttribute(n, W(u"value"), static_cast<LONG>(0xFFFFFFFFu));
         },
         S_OK, oldParm, u"<parm name=\"UserName\" value=\"-1\"/>"},
        {"integer of the top bit", parm,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) {
             // The lowest LONG, whose positive counterpart does not fit the type: a conversion
             // that negated it first would overflow.
             return u.SetIntAttribute(n, W(u"value"), static_cast<LONG>(0x80000000u));
         },
         S_OK, oldParm, u"<parm name=\"UserName\" value=\"-2147483648\"/>"},
        {"new integer attribute goes last", parm,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) { return u.SetIntAttribute(n, W(u"n"), 7); }, S_OK,
         oldParm, u"<parm name=\"UserName\" value=\"alice\" n=\"7\"/>"},
        {"empty string", parm,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) {
             // Empty text is a valid value and is stored as value="". Only a null pointer is
             // refused.
             return u.SetStringAttribute(n, W(u"value"), W(u""));
         },
         S_OK, oldParm, u"<parm name=\"UserName\" value=\"\"/>"},
        {"type replaced", home,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) { return u.SetTypeAttribute(n, W(u"Away")); }, S_OK,
         u"type=\"Home\"", u"type=\"Away\""},
        {"string on an attribute node", attribute,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) {
             return u.SetStringAttribute(n, W(u"value"), W(u"x"));
         },
         E_NOINTERFACE, nullptr, nullptr},
        {"integer on an attribute node", attribute,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) { return u.SetIntAttribute(n, W(u"value"), 1); },
         E_NOINTERFACE, nullptr, nullptr},
        {"type on the document node", document,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) { return u.SetTypeAttribute(n, W(u"T")); },
         E_NOINTERFACE, nullptr, nullptr},
        {"string on the document node", document,
         [](ConfigMgrUtil_t& u, IXMLDOMNode* n) {
             return u.SetStringAttribute(n, W(u"value"), W(u"x"));
         },
         E_NOINTERFACE, nullptr, nullptr},
    };
    for (const SetterCall& c : calls) {
        SCOPED_TRACE(c.name);
        // A new object per case, since the successful setters change the document.
        ConfigMgrUtil_t util;
        LoadDocument(util.m_pDoc, kSmallDocument);
        ComPtr<IXMLDOMNode> node(Select(util.m_pDocNode, c.target));
        ASSERT_NE(node.get(), nullptr);
        // A setter has to ask the node for its element interface, and the unchanged count
        // afterwards shows that this reference was given back.
        const ULONG refs = devplatform::RefCount(node.get());
        RestartCapture();
        EXPECT_EQ(c.set(util, node.get()), c.expected);
        // For the type case this turns type="Home" into type="Away" and keeps the rest. Replaced
        // also fails the test when from is not in the text, which catches a mistyped case.
        const std::u16string after =
            c.from != nullptr ? Replaced(kSmallDocument, c.from, c.to) : kSmallDocument;
        EXPECT_EQ(NodeXml(util.m_pDocNode), Narrow(after));
        EXPECT_EQ(devplatform::RefCount(node.get()), refs);
        EXPECT_EQ(Captured(), Lines{});
    }
}

// For a refused call text is left empty and is not compared.
struct FormatCase {
    const char* name;
    std::u16string pattern;
    std::u16string arg;
    HRESULT expected;
    std::u16string text;
};

// Pattern and argument may each have up to 65,535 characters, the placeholder included: 65,533 + 2
// is accepted, 65,534 + 2 is not. The limit does not apply to the result, as the first case yields
// 1 + 65,535 + 1 = 65,537 characters.
TEST_F(PrimitivesTest, FormatOneArgMeasuresBothTextsAndFillsTheOnePlaceholder) {
    const std::u16string longest(65535, u'a');
    const std::u16string tooLong(65536, u'a');
    const FormatCase cases[] = {
        {"argument of 65,535 characters", u"<%s>", longest, S_OK, u"<" + longest + u">"},
        {"argument of 65,536 characters", u"<%s>", tooLong, E_INVALIDARG, u""},
        {"pattern of 65,535 characters", std::u16string(65533, u'p') + u"%s", u"x", S_OK,
         std::u16string(65533, u'p') + u"x"},
        {"pattern of 65,536 characters", std::u16string(65534, u'p') + u"%s", u"x", E_INVALIDARG,
         u""},
        {"empty argument", u"ab%scd", u"", S_OK, u"abcd"},
        {"only the placeholder, empty argument", u"%s", u"", S_OK, u""},
    };
    ConfigMgrUtil_t util;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const devplatform::LiveCounts before = devplatform::Live();
        RestartCapture();
        {
            // Frees the text at the end of the block, ahead of the count below.
            HeapPtr<WCHAR> text;
            EXPECT_EQ(util.FormatOneArg(W(c.pattern), W(c.arg), text.out()), c.expected);
            if (SUCCEEDED(c.expected)) {
                // Success always delivers a text, even an empty one: "%s" with "" gives a pointer
                // to "" and not null. The check stops the test before a null pointer is read.
                ASSERT_NE(text.get(), nullptr);
                const std::u16string got = U(text.get());
                // The sizes are compared on their own because they are readable in a failure
                // message, where the long texts themselves would not be.
                EXPECT_EQ(got.size(), c.text.size());
                EXPECT_TRUE(got == c.text);
            } else {
                EXPECT_EQ(text.get(), nullptr);
            }
        }
        EXPECT_EQ(Captured(), Lines{});
        // Nothing may be left over after a success, once the text is freed, nor after a refusal.
        EXPECT_EQ(devplatform::Live(), before);
    }
}

// A search whose path is made by filling arg into pattern.
struct SelectCase {
    const char* name;
    const char16_t* pattern;
    std::u16string arg;
    HRESULT expected;
    const char16_t* node; // XPath of the node expected; null: none
};

// Tells four outcomes apart: S_OK with a node, S_FALSE with none when nothing matches, E_FAIL for
// a path that lacks its closing bracket, and E_INVALIDARG when the argument is over the length
// limit. None of them prints a report, unlike the failed preconditions of the same method.
TEST_F(PrimitivesTest, SelectNodeFormattedSelectsFromTheDocumentNode) {
    const SelectCase cases[] = {
        {"a match", u"//characteristic[@type=\"%s\"]", u"Home", S_OK,
         u"/wap-provisioningdoc/characteristic/characteristic"},
        {"first of several", u"//%s", u"characteristic", S_OK, u"/wap-provisioningdoc/*"},
        {"nothing matches", u"//characteristic[@type=\"%s\"]", u"Nowhere", S_FALSE, nullptr},
        {"malformed path", u"//characteristic[@type=\"%s\"", u"Home", E_FAIL, nullptr},
        {"argument too long", u"//%s", std::u16string(65536, u'c'), E_INVALIDARG, nullptr},
    };
    ConfigMgrUtil_t util;
    LoadDocument(util.m_pDoc, kSmallDocument);
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        RestartCapture();
        ComPtr<IXMLDOMNode> node;
        EXPECT_EQ(util.SelectNodeFormatted(W(c.pattern), W(c.arg), node.out()), c.expected);
        // With no expected path the pointer is null, so the comparison below also proves that a
        // failed or empty search hands out no node.
        ComPtr<IXMLDOMNode> expected(c.node != nullptr ? Select(util.m_pDocNode, c.node) : nullptr);
        EXPECT_EQ(node.get(), expected.get());
        EXPECT_EQ(Captured(), Lines{});
        // Searching must not change the document, which all the cases share.
        EXPECT_EQ(NodeXml(util.m_pDocNode), Narrow(kSmallDocument));
    }
}

} // namespace
