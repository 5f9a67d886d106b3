// The submitted document's text is kept for LastSubmittedXml only while
// someone asked for it; the exchanges are counted either way.
#include "cfgmgr_fixture.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace {

const char kQuery[] = "<wap-provisioningdoc><characteristic-query type=\"CM_ProxyEntries\"/>"
                      "</wap-provisioningdoc>";
const char kStore[] = "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\"/>"
                      "</wap-provisioningdoc>";

class SubmittedTextTest : public LeakCheckedTest {};

TEST_F(SubmittedTextTest, KeptOnlyWhileAskedFor) {
    ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
    ASSERT_EQ(cfgtest::Submit(kQuery).hr, S_OK);
    EXPECT_EQ(devplatform::LastSubmittedXml(), kQuery);
    devplatform::KeepSubmittedXml(false);
    ASSERT_EQ(cfgtest::Submit(kQuery).hr, S_OK);
    EXPECT_EQ(devplatform::LastSubmittedXml(), "") << "neither kept nor left from before";
    EXPECT_EQ(devplatform::ExchangeCount(), 2u);
    devplatform::ResetAll();
    ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
    ASSERT_EQ(cfgtest::Submit(kQuery).hr, S_OK);
    EXPECT_EQ(devplatform::LastSubmittedXml(), "") << "off by default";
}

} // namespace
