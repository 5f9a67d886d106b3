// A caller linked against the shared object: its exception must be caught by
// type across the library boundary.
#include "support/leak_check.h"
#include "support/wide_text.h"

#include <jxconnmgrutils.h>

#include <devplatform/errors.h>

namespace {

using SharedObjectTest = LeakCheckedTest;

TEST_F(SharedObjectTest, CatchesTheExceptionByItsType) {
    // Without this flag a constructor that threw nothing would skip the handler, and the test
    // would pass with none of its checks run.
    bool caught = false;
    try {
        CMQuery q(nullptr);
    } catch (const CSimpleExcept& e) {
        caught = true;
        EXPECT_EQ(e.m_hr, E_INVALIDARG);
        EXPECT_STREQ(e.what(), "No document name given");
        EXPECT_STREQ(e.m_pszFunction, "CMQuery::CMQuery");
    }
    EXPECT_TRUE(caught);
}

TEST_F(SharedObjectTest, CatchesTheExceptionAsStdException) {
    ASSERT_EQ(devplatform::UseMemoryStore("<wap-provisioningdoc/>"), S_OK);
    bool caught = false;
    try {
        // The store is valid but lacks this collection, so construction fails later than it does
        // for a null name. Catching by the base class also needs the type information to match
        // across the library boundary.
        CMQuery q(W(u"NoSuchCollection"));
    } catch (const std::exception& e) {
        caught = true;
        EXPECT_STREQ(e.what(), "Failed to initialize query document");
    }
    EXPECT_TRUE(caught);
}

TEST_F(SharedObjectTest, WorksThroughTheExportedMembers) {
    ASSERT_EQ(devplatform::UseMemoryStore(
                  "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                  "<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"alice\"/>"
                  "</characteristic></characteristic></wap-provisioningdoc>"),
              S_OK);
    CMQuery q(W(u"CM_GPRSEntries"));
    WCHAR attribute[] = {'v', 'a', 'l', 'u', 'e', 0};
    // HeapPtr takes ownership of the returned text. The one argument fills %s, giving
    // characteristic[@type="Internet"].
    HeapPtr<WCHAR> value(
        q.QueryParamStrValue(W(u"//characteristic[@type=\"%s\"]/parm[@name=\"UserName\"]"),
                             {W(u"Internet")}, attribute));
    EXPECT_EQ(U(value.get()), u"alice");
    // The edit is made in the query's document; SendConfigDocument submits it, so the store is
    // read back only after that call.
    q.UpdateParamValue(W(u"//characteristic[@type=\"Internet\"]"), {}, W(u"UserName"), W(u"bob"));
    EXPECT_EQ(q.SendConfigDocument(), S_OK);
    std::string store;
    ASSERT_EQ(devplatform::ReadStoreXml(&store), S_OK);
    EXPECT_NE(store.find("value=\"bob\""), std::string::npos) << store;
}

} // namespace
