/*
 * Holds the sample store and expected trace lines the library suites share, and brings the module
 * and emulator to a known state around each test. Set-up attaches the module, sets the zone mask,
 * loads the store into memory and starts the debug capture; tear-down ends the capture and drops
 * the zone tables inside the base class's own steps. The static helpers let a test read or restart
 * the capture, change the mask and read the store back.
 */
#include "library_fixture.h"

#include <devplatform/control.h>

#include <iomanip>

// Has both an empty value and a parm with no value attribute, and UserName in two entries, so that
// a lookup must tell these apart. Tests also compare store files with this text byte for byte, so
// its spacing and final newline matter.
const char kFixtureStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Internet">
      <parm name="DestId" value="{436EF144-B4FB-4863-A041-8F905A62C572}"/>
      <parm name="UserName" value="alice"/>
      <parm name="Password" value="s3cret"/>
      <parm name="Enabled" value="1"/>
      <parm name="Empty" value=""/>
      <parm name="NoValue"/>
      <characteristic type="DevSpecificCellular">
        <parm name="GPRSInfoAccessPointName" value="internet.example.com"/>
      </characteristic>
    </characteristic>
    <characteristic type="Work">
      <parm name="UserName" value="bob"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_ProxyEntries">
    <characteristic type="HTTP-Work">
      <parm name="Proxy" value="proxy.example.com:8080"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

// Each constant is a whole captured line, CR LF included, so tests can compare lines for equality.
const std::u16string kCtorEnter = u"CMUTILS: +CMQuery::CMQuery\r\n";
const std::u16string kCtorLeave = u"CMUTILS: -CMQuery::CMQuery\r\n";
const std::u16string kCtorThrow = u"CMUTILS: -CMQuery::CMQuery (throw)\r\n";
const std::u16string kExecEnter = u"CMUTILS: +CMQuery::ExecuteXPathQuery\r\n";
const std::u16string kExecLeave = u"CMUTILS: -CMQuery::ExecuteXPathQuery\r\n";
const std::u16string kExecThrow = u"CMUTILS: -CMQuery::ExecuteXPathQuery (throw)\r\n";
const std::u16string kQueryEnter = u"CMUTILS: +CMQuery::QueryParamStrValue\r\n";
const std::u16string kQueryLeave = u"CMUTILS: -CMQuery::QueryParamStrValue\r\n";
const std::u16string kQueryThrow = u"CMUTILS: -CMQuery::QueryParamStrValue (throw)\r\n";
const std::u16string kChangeEnter = u"CMUTILS: +CMQuery::ChangeParamValue\r\n";
const std::u16string kChangeLeave = u"CMUTILS: -CMQuery::ChangeParamValue\r\n";
const std::u16string kChangeThrow = u"CMUTILS: -CMQuery::ChangeParamValue (throw)\r\n";
const std::u16string kDupEnter = u"CMUTILS: +CMQuery::DuplicateCMConfigNode\r\n";
const std::u16string kDupLeave = u"CMUTILS: -CMQuery::DuplicateCMConfigNode\r\n";
const std::u16string kDupThrow = u"CMUTILS: -CMQuery::DuplicateCMConfigNode (throw)\r\n";

std::u16string InfoLine(const std::u16string& xpath) {
    // Ends in LF CR, the reverse of the trace lines above; an exact comparison depends on that
    // order.
    return u"DUDEDUVEZ: ConfigMgrUtil_t::ExecuteXPathQuery: " + xpath + u"\n\r";
}

void LibraryTest::SetUp() {
    LeakCheckedTest::SetUp();
    ASSERT_TRUE(DllMain(reinterpret_cast<HANDLE>(0x10000), DLL_PROCESS_ATTACH, nullptr));
    SetMask(0x7);
    ASSERT_EQ(devplatform::UseMemoryStore(kFixtureStore), S_OK);
    // Started last, so that lines printed by the attach and the store set-up stay out of what a
    // test sees.
    devplatform::StartDebugCapture();
}

void LibraryTest::TearDown() {
    devplatform::StopDebugCapture();
    devplatform::ForgetZoneTables();
    LeakCheckedTest::TearDown();
}

Lines LibraryTest::Captured() {
    return devplatform::CapturedDebugLines();
}

void LibraryTest::RestartCapture() {
    // Stopping ends the current capture and its lines are dropped here, so the new one begins
    // empty.
    devplatform::StopDebugCapture();
    devplatform::StartDebugCapture();
}

void LibraryTest::SetMask(ULONG mask) {
    ASSERT_TRUE(devplatform::SetZoneMask(mask));
}

std::string LibraryTest::StoreXml() {
    std::string xml;
    EXPECT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    return xml;
}

std::ostream& operator<<(std::ostream& os, const ExceptionFields& f) {
    // Lets a failed comparison show the fields instead of raw bytes, as in {0x80004005, "message",
    // function}. The cast keeps a negative code to eight hex digits.
    return os << "{0x" << std::hex << std::setw(8) << std::setfill('0')
              << static_cast<uint32_t>(f.hr) << std::dec << ", \"" << Narrow(f.message) << "\", "
              << f.function << "}";
}
