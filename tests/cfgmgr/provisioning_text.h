// Provisioning documents for the emulator's tests, spelled with macros so
// that a case reads as the document it stands for.
#ifndef TESTS_CFGMGR_PROVISIONING_TEXT_H
#define TESTS_CFGMGR_PROVISIONING_TEXT_H

#include "support/leak_check.h"

#include <devplatform/errors.h>

#define DOC(body) "<wap-provisioningdoc>" body "</wap-provisioningdoc>"
#define GPRS(body) "<characteristic type=\"CM_GPRSEntries\">" body "</characteristic>"
#define QUERY(type, recursive)                                                                     \
    "<characteristic-query type=\"" type "\" recursive=\"" recursive "\"/>"
#define PARM(name, value) "<parm name=\"" name "\" value=\"" value "\"/>"
#define ENTRY(name, body) "<characteristic type=\"" name "\">" body "</characteristic>"
#define EMPTY_ENTRY(name) "<characteristic type=\"" name "\"/>"
#define DROP(name) "<nocharacteristic type=\"" name "\"/>"
#define PARM_QUERY(name) "<parm-query name=\"" name "\"/>"
#define NOPARM(name) "<noparm name=\"" name "\"/>"

#define CELLULAR(apn) ENTRY("DevSpecificCellular", PARM("GPRSInfoAccessPointName", apn))
#define INTERNET_WITH(user, password, apn)                                                         \
    ENTRY("Internet", PARM("DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}")                     \
                          PARM("UserName", user) PARM("Password", password) CELLULAR(apn))
#define INTERNET INTERNET_WITH("web", "s3cret", "internet.example.com")
#define MMS ENTRY("MMS", PARM("UserName", "mms"))
#define OWNER(value) "<parm name=\"Owner\" value=\"" value "\" datatype=\"string\"/>"
#define REGISTRY ENTRY("Registry", ENTRY("HKLM", OWNER("x")))

// The settings the processing cases start from, held in memory.
#define PROVISIONING_STORE DOC(GPRS(INTERNET MMS) REGISTRY)

namespace cfgtest {

class ProvisioningTest : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(devplatform::UseMemoryStore(PROVISIONING_STORE), S_OK);
    }
};

} // namespace cfgtest

#endif
