// The submitted document's text is kept for LastSubmittedXml only while
// someone asked for it; the exchanges are counted either way.
#include "cfgmgr_fixture.h"
#include "store_documents.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace {

using cfgtest::kProxyQuery;
using cfgtest::kProxyStore;

class SubmittedTextTest : public LeakCheckedTest {};

TEST_F(SubmittedTextTest, KeptOnlyWhileAskedFor) {
    ASSERT_EQ(devplatform::UseMemoryStore(kProxyStore), S_OK);
    ASSERT_EQ(cfgtest::Submit(kProxyQuery).hr, S_OK);
    EXPECT_EQ(devplatform::LastSubmittedXml(), kProxyQuery);
    devplatform::KeepSubmittedXml(false);
    ASSERT_EQ(cfgtest::Submit(kProxyQuery).hr, S_OK);
    EXPECT_EQ(devplatform::LastSubmittedXml(), "") << "neither kept nor left from before";
    EXPECT_EQ(devplatform::ExchangeCount(), 2u);
    devplatform::ResetAll();
    ASSERT_EQ(devplatform::UseMemoryStore(kProxyStore), S_OK);
    ASSERT_EQ(cfgtest::Submit(kProxyQuery).hr, S_OK);
    EXPECT_EQ(devplatform::LastSubmittedXml(), "") << "off by default";
}

} // namespace
