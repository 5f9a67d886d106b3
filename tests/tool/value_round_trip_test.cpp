// Values holding markup characters and line breaks, written to a file store
// and read back, again and again: each write must give back exactly what the
// read before it gave.
#include "tool_fixture.h"

#include "support/wide_text.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <jxconnmgrutils.h>

#include <list>
#include <string>

namespace {

class ValueRoundTripTest : public ToolTest {};

struct SpecialValue {
    const char* parm;
    std::u16string value;
};

const SpecialValue kValues[] = {
    {"Ampersand", u"a&b"},
    {"Angles", u"<x>"},
    {"Quote", u"say \"hi\""},
    {"Apostrophe", u"Bob's"},
    {"Tab", u"a\tb"},
    {"LineFeed", u"a\nb"},
    {"CarriageReturn", u"a\rb"},
    {"ReferencesAsText", u"&amp; &#38; &#10;"},
    {"Everything", u"& < > \" ' \t \n \r"},
};

const WCHAR* const kEntry = W(u"//characteristic[@type=\"%s\"]");
const WCHAR* const kParmValue = W(u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]/@value");

std::u16string Wide(const char* ascii) {
    return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii));
}

std::u16string ReadValue(CMQuery& q, const char* parm) {
    const std::u16string name = Wide(parm);
    HeapPtr<WCHAR> text(q.QueryParamStrValue(kParmValue, {W(u"Internet"), W(name)}));
    return U(text.get());
}

TEST_F(ValueRoundTripTest, CMQueryGetsBackEachValueAfterEveryRewrite) {
    ASSERT_EQ(devplatform::UseFileStore(Path("store.xml")), S_OK);
    {
        CMQuery q(W(u"CM_GPRSEntries"));
        for (const SpecialValue& v : kValues)
            q.UpdateParamValue(kEntry, {W(u"Internet")}, W(Wide(v.parm)), W(v.value));
        ASSERT_EQ(q.SendConfigDocument(), S_OK);
    }
    // Each round reads the file the round before wrote, then rewrites it.
    for (ULONG round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        CMQuery q(W(u"CM_GPRSEntries"));
        for (const SpecialValue& v : kValues)
            EXPECT_EQ(ReadValue(q, v.parm), v.value) << v.parm;
        q.UpdateParamValue(kEntry, {W(u"Internet")}, W(u"Round"), round);
        ASSERT_EQ(q.SendConfigDocument(), S_OK);
    }
}

} // namespace
