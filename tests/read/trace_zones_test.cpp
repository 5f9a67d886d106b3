/*
 * Runs one successful and one failing value read under each trace mask and compares the captured
 * lines exactly. The query is built once before the loop, so lines from its construction stay out
 * of every comparison, and RestartCapture separates the two reads.
 */
#include "read_fixture.h"

namespace {

using TraceZonesTest = ReadTest;

struct ZoneCase {
    // Bit 0x1 yields the enter, leave and throw lines, bit 0x4 the selection text. 0x6 adds
    // nothing to 0x4 here, and 0xFFFFFFF8 has neither bit.
    ULONG mask;
    Lines read;   // a value read that succeeds
    Lines failed; // a value read whose selection fails
};

TEST_F(TraceZonesTest, EachLineFollowsItsZoneBit) {
    const std::u16string value = u"//parm[@name=\"Host\"]/@value";
    const std::u16string malformed = u"//parm[";
    const ZoneCase cases[] = {
        {0x0, {}, {}},
        {0x4, {InfoLine(value)}, {InfoLine(malformed)}},
        {0x6, {InfoLine(value)}, {InfoLine(malformed)}},
        {0x1,
         {kQueryEnter, kExecEnter, kExecLeave, kQueryLeave},
         {kQueryEnter, kExecEnter, kExecThrow, kQueryThrow}},
        {0xFFFFFFF8u, {}, {}},
    };
    CMQuery q(W(u"CM_GPRSEntries"));
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        SetMask(c.mask);
        RestartCapture();
        HeapPtr<WCHAR> text(q.QueryParamStrValue(W(value), Args{}));
        EXPECT_EQ(U(text.get()), u"home.example");
        EXPECT_EQ(Captured(), c.read);
        RestartCapture();
        EXPECT_THROW(q.QueryParamStrValue(W(malformed), Args{}), CSimpleExcept);
        EXPECT_EQ(Captured(), c.failed);
    }
}

} // namespace
