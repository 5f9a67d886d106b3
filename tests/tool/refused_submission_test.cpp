// A submission the device refuses: the tool's text names each failing
// element by its path, with the device's reason.
#include "tool_fixture.h"

#include "support/wide_text.h"

#include <devplatform/errors.h>
#include <failure.h>
#include <jxconnmgrutils.h>

#include <list>

namespace {

class RefusedSubmissionTest : public ToolTest {};

TEST_F(RefusedSubmissionTest, EachFailingElementIsNamedWithItsReason) {
    ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
    std::string text;
    {
        CMQuery query(W(u"CM_GPRSEntries"));
        std::list<const WCHAR*> args;
        LONG found = E_FAIL;
        args.push_back(W(u"Internet"));
        devplatform::ComPtr<IXMLDOMNode> entry(query.ExecuteXPathQuery(
            W(u"/wap-provisioningdoc/characteristic/characteristic[@type=\"%s\"]"), args, &found));
        ASSERT_TRUE(entry);
        ASSERT_EQ(found, S_OK);
        // Two elements the device refuses: a parm without its name, and a
        // parm in place of the entry's nested group.
        devplatform::ComPtr<IXMLDOMDocument> doc;
        ASSERT_EQ(entry->get_ownerDocument(doc.out()), S_OK);
        VARIANT element;
        VariantInit(&element);
        element.vt = VT_I4;
        element.lVal = NODE_ELEMENT;
        for (const char16_t* name : {u"parm", u"parm-error"}) {
            devplatform::ComPtr<IXMLDOMNode> bad;
            Bstr tag(name);
            ASSERT_EQ(doc->createNode(element, tag.get(), nullptr, bad.out()), S_OK);
            ASSERT_EQ(entry->appendChild(bad.get(), nullptr), S_OK);
        }
        const HRESULT hr = query.SendConfigDocument();
        ASSERT_EQ(hr, CFGMGR_E_BAD_XML);
        text = cmquery::SubmissionFailure(hr).what();
    }
    EXPECT_NE(text.find("\n  CM_GPRSEntries/Internet/parm: a parm without \"name\" in "
                        "characteristic \"Internet\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  CM_GPRSEntries/Internet/parm-error: element \"parm-error\" is "
                        "not allowed in characteristic \"Internet\""),
              std::string::npos)
        << text;
}

} // namespace
