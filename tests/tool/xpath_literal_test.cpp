// Names typed by the user become XPath string literals that select exactly
// that name.
#include <xpath_literal.h>

#include <gtest/gtest.h>

namespace {

TEST(XPathLiteral, QuotesWithTheMarkTheTextLacks) {
    struct Case {
        std::u16string text;
        std::u16string literal;
    };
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

} // namespace
