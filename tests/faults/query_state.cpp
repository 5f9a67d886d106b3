/*
 * Snapshots the working document and the settings store as narrow text and builds expected texts,
 * so that sweeps can compare state before and after an operation.
 */
#include "query_state.h"

namespace faults {

// The header's extern declarations give these constants external linkage; a plain const here would
// be local to its translation unit.
const char16_t kGprsType[] = u"CM_GPRSEntries";
const char16_t kProxyType[] = u"CM_ProxyEntries";
const char kNestedStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_ProxyEntries">
    <characteristic type="HTTP-Work">
      <characteristic type="CM_Networks">
        <characteristic type="Office"><parm name="Where" value="office"/></characteristic>
      </characteristic>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

std::string DocumentXml(const CMQuery& q) {
    Bstr xml;
    EXPECT_EQ(q.m_pUtil->m_pDoc->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

std::string StoreText() {
    std::string xml;
    EXPECT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    return xml;
}

std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " twice in " << text;
    // The failure is already recorded, so the unchanged text goes back instead of substr throwing
    // on npos.
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

} // namespace faults
