// Marking GPRS and proxy entries for deletion through the public class.
#include "entries_fixture.h"

#include <devplatform/control.h>

namespace {

using DeleteTest = EntriesTest;

// There is no proxy collection here, so deleting a proxy entry has to create one.
const std::string kGprs = Char("CM_GPRSEntries", Char("Internet", Parm("UserName", "alice")) +
                                                     Char("Work", Parm("UserName", "bob")));

// Describes one public delete method, so that the tests can run the same steps on both through a
// member pointer.
struct DeleteOp {
    const char* function;
    void (CMQuery::*call)(const WCHAR*);
    std::u16string enter;
    // Written only when the method returns normally; a throwing call leaves it out.
    std::u16string leave;
    std::u16string failure;
    const char* entry;
    std::string after; // the working document after marking entry
    // Names the collection that the submission test builds its query with.
    const char16_t* collection;
};

// In the documents loaded from kGprs, Work exists and HTTP-Work does not, so the rows cover
// marking both a present and an absent entry.
const DeleteOp kOps[] = {
    {"CMQuery::DeleteGprsSetting", &CMQuery::DeleteGprsSetting,
     u"CMUTILS: +CMQuery::DeleteGprsSetting\r\n", u"CMUTILS: -CMQuery::DeleteGprsSetting\r\n",
     u"Failed to release GPRS CM DOM object", "Work",
     Root(Char("CM_GPRSEntries", Char("Internet", Parm("UserName", "alice")) +
                                     Char("Work", Parm("UserName", "bob")) + Mark("Work"))),
     u"CM_GPRSEntries"},
    {"CMQuery::DeleteProxySetting", &CMQuery::DeleteProxySetting,
     u"CMUTILS: +CMQuery::DeleteProxySetting\r\n", u"CMUTILS: -CMQuery::DeleteProxySetting\r\n",
     u"Failed to release proxy CM DOM object", "HTTP-Work",
     Root(kGprs + Char("CM_ProxyEntries", Mark("HTTP-Work"))), u"CM_ProxyEntries"},
};

// Deleting only edits the working document. The exchange count stays the same, and the store
// changes only once the caller submits.
TEST_F(DeleteTest, MarkStaysInTheDocumentAndNothingIsSubmitted) {
    for (const DeleteOp& op : kOps) {
        SCOPED_TRACE(op.function);
        CMQuery q(W(u"CM_GPRSEntries"));
        LoadDocument(q, Root(kGprs));
        const uint64_t exchanges = devplatform::ExchangeCount();
        RestartCapture();
        const std::u16string entry = Wide(op.entry);
        (q.*op.call)(W(entry));
        EXPECT_EQ(Captured(), (Lines{op.enter, op.leave}));
        EXPECT_EQ(DocumentXml(q), op.after);
        EXPECT_EQ(devplatform::ExchangeCount(), exchanges);
        // Work must stay readable after either method, even when it is the entry just marked.
        HeapPtr<WCHAR> user(q.QueryParamStrValue(
            W(u"//characteristic[@type=\"%s\"]/parm[@name=\"UserName\"]/@value"),
            Args{W(u"Work")}));
        EXPECT_EQ(U(user.get()), u"bob");
    }
}

// The null name is reported by a debug check after the entry line, and the exception then skips
// the leave line.
TEST_F(DeleteTest, NullNameThrowsAfterTheEntryLineOnly) {
    for (const DeleteOp& op : kOps) {
        SCOPED_TRACE(op.function);
        CMQuery q(W(u"CM_GPRSEntries"));
        LoadDocument(q, Root(kGprs));
        RestartCapture();
        EXPECT_EQ(CatchFields([&] { (q.*op.call)(nullptr); }),
                  (ExceptionFields{E_INVALIDARG, op.failure, op.function}));
        Lines lines = Captured();
        // Fatal because the next checks index both lines.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], op.enter);
        EXPECT_TRUE(IsDebugCheck(lines[1])) << Narrow(lines[1]);
        EXPECT_EQ(DocumentXml(q), Root(kGprs));
    }
}

// A name the document cannot hold fails the mark and leaves nothing of
// it behind, so the next submission of the same object goes through.
TEST_F(DeleteTest, FailedMarkLeavesTheDocumentFitToSubmit) {
    // A lone high surrogate, a low surrogate after valid text, and U+FFFF: XML allows none of them
    // as characters.
    const std::u16string names[] = {u"\xD800", u"Work\xDC00", u"\xFFFF"};
    for (const DeleteOp& op : kOps) {
        // Works on the document the query starts with instead of a loaded one. The same object
        // goes through three failed marks and four submissions.
        CMQuery q(W(op.collection));
        for (const std::u16string& name : names) {
            SCOPED_TRACE(std::string(op.function) + ", " + Narrow(name));
            // Read again for each name, because the previous round ended with a submission.
            const std::string before = DocumentXml(q);
            RestartCapture();
            EXPECT_EQ(CatchFields([&] { (q.*op.call)(W(name)); }),
                      (ExceptionFields{E_INVALIDARG, op.failure, op.function}));
            // Unlike a null name, an unusable one raises no debug check.
            EXPECT_EQ(Captured(), Lines{op.enter});
            EXPECT_EQ(DocumentXml(q), before);
            EXPECT_EQ(q.SendConfigDocument(), S_OK);
        }
        const std::u16string entry = Wide(op.entry);
        (q.*op.call)(W(entry));
        EXPECT_EQ(q.SendConfigDocument(), S_OK);
        // Searches the whole store, so the entry name must not occur as a type in another
        // collection of the fixture.
        EXPECT_EQ(StoreXml().find("type=\"" + std::string(op.entry) + "\""), std::string::npos);
    }
}

} // namespace
