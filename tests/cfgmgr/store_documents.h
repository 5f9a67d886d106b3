// The small documents the store-file suites exchange: a query of the
// proxies, a change of the work proxy, and a store holding it as it was.
#ifndef TESTS_CFGMGR_STORE_DOCUMENTS_H
#define TESTS_CFGMGR_STORE_DOCUMENTS_H

namespace cfgtest {

inline constexpr char kProxyQuery[] =
    "<wap-provisioningdoc><characteristic-query type=\"CM_ProxyEntries\"/>"
    "</wap-provisioningdoc>";
inline constexpr char kProxyChange[] =
    "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
    "<characteristic type=\"Work Proxy\"><parm name=\"Proxy\" "
    "value=\"proxy2.example.org:3128\"/></characteristic></characteristic>"
    "</wap-provisioningdoc>";
inline constexpr char kProxyStore[] =
    "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
    "<characteristic type=\"Work Proxy\"><parm name=\"Proxy\" "
    "value=\"proxy.example.org:8080\"/></characteristic></characteristic>"
    "</wap-provisioningdoc>\n";

} // namespace cfgtest

#endif
