// Change listings where one sibling's name begins with another's: what
// stands under an entry is told apart from its neighbour by the path
// separator, not by the name's first letters.
#include "tool_fixture.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace {

class ChangeListingTest : public ToolTest {};

// "Work" is empty and "WorkVPN" follows it; "Proxy" is a parm and
// "ProxyPort" follows it.
const char kPrefixStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Work"/>
    <characteristic type="WorkVPN">
      <parm name="UserName" value="bob"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_ProxyEntries">
    <characteristic type="Office">
      <parm name="Proxy" value="proxy.test"/>
      <parm name="ProxyPort" value="8080"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

TEST_F(ChangeListingTest, ANameThatBeginsAnotherHoldsNothingOfIt) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"empty entry before its longer sibling",
         {"delete", "gprs", "Work", "WorkVPN"},
         "- CM_GPRSEntries/Work: \"\"\n"
         "- CM_GPRSEntries/WorkVPN\n"
         "- CM_GPRSEntries/WorkVPN/UserName: bob\n"},
        {"parm before its longer sibling",
         {"delete", "proxy", "Office"},
         "- CM_ProxyEntries/Office\n"
         "- CM_ProxyEntries/Office/Proxy: proxy.test\n"
         "- CM_ProxyEntries/Office/ProxyPort: 8080\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(devplatform::UseMemoryStore(kPrefixStore), S_OK);
        const Outcome got = RunInProcess(c.args);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, c.out);
    }
}

} // namespace
