/*
 * Checks that updates made through one query object stay out of the store until
 * SendConfigDocument, and that a new query object then reads them. The same reads run before and
 * after sending, against the before and after values of one table.
 */
#include "edit_support.h"

#include <devplatform/control.h>

#include <string>

namespace {

using UpdateRoundTripTest = LibraryTest;

const char16_t kParmValue[] = u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]";

// The value a fresh query object reads from the store.
std::u16string StoredValue(const char16_t* entry, const char16_t* parm) {
    // A new reader for each call, so the value cannot come from the document the writer has
    // already changed.
    CMQuery reader(W(u"CM_GPRSEntries"));
    HeapPtr<WCHAR> value(reader.QueryParamStrValue(W(kParmValue), Args{W(entry), W(parm)},
                                                   const_cast<WCHAR*>(W(u"value"))));
    return U(value.get());
}

struct StoredUpdate {
    const char16_t* entry;
    const char16_t* parm;
    std::u16string before; // read back before the document is sent
    std::u16string after;  // read back once it is sent
};

TEST_F(UpdateRoundTripTest, SentUpdatesAreReadBackByANewQuery) {
    SetMask(0);
    CMQuery writer(W(u"CM_GPRSEntries"));
    const Args internet{W(u"Internet")};
    const Args work{W(u"Work")};
    const char16_t* entry = u"//characteristic[@type=\"%s\"]";
    writer.UpdateParamValue(W(entry), internet, W(u"UserName"), W(u"carol"));
    // All ones is written as a signed number, so the table expects "-1" after sending.
    writer.UpdateParamValue(W(entry), internet, W(u"Enabled"), 0xFFFFFFFFul);
    writer.UpdateParamValue(W(entry), internet, W(u"Password"), W(u"n3w-secret"));
    writer.UpdateParamValue(W(entry), work, W(u"Added"), W(u"fresh"));

    // The password reads back masked both times, so its row cannot show the change; the searches
    // of the store's text at the end do that. Work's UserName is the control: its entry gains a
    // parm, yet this one must stay as it was.
    const StoredUpdate updates[] = {
        {u"Internet", u"UserName", u"alice", u"carol"},
        {u"Internet", u"Enabled", u"1", u"-1"},
        {u"Internet", u"Password", u"********", u"********"},
        {u"Work", u"UserName", u"bob", u"bob"},
    };
    for (const StoredUpdate& u : updates) {
        SCOPED_TRACE(Narrow(u.parm));
        EXPECT_EQ(StoredValue(u.entry, u.parm), u.before) << "nothing reaches the store unsent";
    }
    // "Added" has no row in the table, so its absence before sending is checked in the store's
    // text.
    EXPECT_EQ(StoreXml().find("fresh"), std::string::npos);

    EXPECT_EQ(writer.SendConfigDocument(), S_OK);
    for (const StoredUpdate& u : updates) {
        SCOPED_TRACE(Narrow(u.parm));
        EXPECT_EQ(StoredValue(u.entry, u.parm), u.after);
    }
    EXPECT_EQ(StoredValue(u"Work", u"Added"), u"fresh");
    const std::string store = StoreXml();
    EXPECT_NE(store.find("\"n3w-secret\""), std::string::npos) << "the password itself is stored";
    EXPECT_EQ(store.find("s3cret"), std::string::npos);
}

} // namespace
