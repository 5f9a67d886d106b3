// Names typed by the user become XPath string literals that select exactly
// that name.
#include <xpath_literal.h>

#include "support/leak_check.h"

#include <devplatform/com.h>
#include <devplatform/errors.h>
#include <devplatform/holders.h>
#include <devplatform/xmldom.h>

#include <gtest/gtest.h>

namespace {

using devplatform::Bstr;
using devplatform::ComPtr;

// An XPath 1.0 literal has no escape for its own quote mark. A text holding both marks is
// therefore joined by concat() from pieces that each lack one of them.
TEST(XPathLiteral, QuotesWithTheMarkTheTextLacks) {
    struct Case {
        std::u16string text;
        std::u16string literal;
    };
    // In the last case the text changes mark twice, so it takes three pieces: the apostrophe in
    // double quotes, the double quote in single quotes, and the apostrophe again.
    const Case cases[] = {
        {u"", u"\"\""},
        {u"Example Internet", u"\"Example Internet\""},
        {u"Bob's", u"\"Bob's\""},
        {u"say \"hi\"", u"'say \"hi\"'"},
        {u"Bob's \"Work\"", u"concat(\"Bob's \", '\"', \"Work\", '\"')"},
        {u"\"\"'", u"concat('\"\"', \"'\")"},
        {u"'\"'", u"concat(\"'\", '\"', \"'\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmquery::XPathLiteral(c.text), c.literal);
}

// Passes the length along, so the text is copied whole without a search for its end; the Bstr then
// owns the new string.
Bstr Exact(const std::u16string& text) {
    return Bstr::Adopt(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                         static_cast<UINT>(text.size())));
}

// Appends whole units and cuts the surplus: "ab" at length 3 gives "aba". The unit must not be
// empty, or the loop would not end for a length above zero.
std::u16string Repeated(const std::u16string& unit, size_t length) {
    std::u16string text;
    while (text.size() < length)
        text += unit;
    text.resize(length);
    return text;
}

// The text as an attribute value between double quotes.
std::u16string Escaped(const std::u16string& text) {
    // Only the double quote is replaced, so the text must hold no ampersand or "<", which would
    // need references too.
    std::u16string escaped;
    for (char16_t c : text)
        escaped += c == u'"' ? u"&quot;" : std::u16string(1, c);
    return escaped;
}

// COM starts after the base fixture and ends before it, so its whole life lies within the span the
// base covers.
class XPathLiteralSelection : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        LeakCheckedTest::TearDown();
    }
};

// The whole concat() in one call overflowed XPath's recursion long before
// the longest name a selection carries.
TEST_F(XPathLiteralSelection, ALongNameWithBothMarksSelectsItsElement) {
    const std::u16string name = Repeated(u"a\"'", 65535);
    const std::u16string literal = cmquery::XPathLiteral(name);
    // Each three-character unit costs about 11 characters as pieces, 5 for the quoted double quote
    // and 6 for the apostrophe with the next "a", separators included. The limit of 12 a unit
    // leaves little room for further concat() calls.
    EXPECT_LT(literal.size(), 4 * name.size());

    ComPtr<IXMLDOMDocument> doc;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IXMLDOMDocument, reinterpret_cast<void**>(doc.out())),
              S_OK);
    // The first element's name lacks only the last character.
    const Bstr xml = Exact(u"<r><c n=\"" + Escaped(name.substr(0, name.size() - 1)) +
                           u"\"/><c n=\"" + Escaped(name) + u"\" id=\"wanted\"/></r>");
    VARIANT_BOOL parsed = VARIANT_FALSE;
    ASSERT_EQ(doc->loadXML(xml.get(), &parsed), S_OK);
    ASSERT_EQ(parsed, VARIANT_TRUE);

    // Only the second element has an id, so the path selects nothing unless that element matched.
    const Bstr xpath = Exact(u"/r/c[@n=" + literal + u"]/@id");
    ComPtr<IXMLDOMNode> id;
    ASSERT_EQ(doc->selectSingleNode(xpath.get(), id.out()), S_OK);
    devplatform::Variant value;
    ASSERT_EQ(id->get_nodeValue(value.out()), S_OK);
    // bstrVal may be read only when the variant holds a string, so a wrong type has to end the
    // test here.
    ASSERT_EQ(value.get().vt, VT_BSTR);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value.get().bstrVal)), u"wanted");
}

} // namespace
