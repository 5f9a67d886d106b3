/*
 * Supplies the read suites with their document and with two helpers that go straight to the DOM
 * objects of a CMQuery. SetUp installs the store before the test body runs, so query objects made
 * there read from it.
 */
#include "read_fixture.h"

#include <devplatform/control.h>

// Order matters: Home comes before Office, so a search for any parameter named Host finds Home's
// first.
const char kReadStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Home">
      <parm name="Host" value="home.example"/>
      <parm name="Empty" value=""/>
      <parm name="Bare"/>
      <parm name="50%" value="half"/>
      <parm name="%S" value="upper"/>
      <parm name="%Host" value="percent"/>
      <characteristic type="Inner">
        <parm name="Depth" value="2"/>
      </characteristic>
    </characteristic>
    <characteristic type="Office">
      <parm name="Host" value="office.example"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

void ReadTest::SetUp() {
    LibraryTest::SetUp();
    ASSERT_EQ(devplatform::UseMemoryStore(kReadStore), S_OK);
}

std::string DocumentXml(const CMQuery& q) {
    Bstr xml;
    EXPECT_EQ(q.m_pUtil->m_pDoc->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

IXMLDOMNode* SelectDirect(const CMQuery& q, const char16_t* xpath) {
    Bstr query(xpath);
    // Stays null when nothing matches.
    IXMLDOMNode* node = nullptr;
    EXPECT_EQ(q.m_pUtil->m_pDocNode->selectSingleNode(query.get(), &node), S_OK) << Narrow(xpath);
    return node;
}
