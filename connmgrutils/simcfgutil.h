// The document object: owns the working document, exchanges it with the
// configuration manager, selects nodes and edits provisioning elements.
// Nothing here throws; every operation returns an HRESULT. Operations that
// hand out a node or text take a pointer to a receiving pointer that must be
// null on entry; on success the caller owns what it receives.
#ifndef CONNMGRUTILS_SIMCFGUTIL_H
#define CONNMGRUTILS_SIMCFGUTIL_H

#include "querytext.h"

#include <devplatform/types.h>
#include <devplatform/xmldom.h>

#include <list>

// The five connection-manager collections.
enum CMEntryKind {
    CMEntry_PPP = 0,
    CMEntry_GPRS = 1,
    CMEntry_Proxy = 2,
    CMEntry_Mappings = 3,
    CMEntry_Networks = 4
};

// Releases the interface a variable holds, if any, and empties it.
template <class T> inline void ReleaseInterface(T** ppInterface) {
    if (ppInterface != NULL && *ppInterface != NULL) {
        (*ppInterface)->Release();
        *ppInterface = NULL;
    }
}

class ConfigMgrUtil_t {
public:
    IXMLDOMNode* m_pDocNode;
    IXMLDOMDocument* m_pDoc;

    ConfigMgrUtil_t();
    ~ConfigMgrUtil_t();

    // Document and exchange.
    HRESULT CreateDocument();
    HRESULT AttachDocumentNode(IUnknown* pUnknown);
    void ReleaseDocument();
    void ReleaseDocumentNode();
    HRESULT LoadQueryDocument(const WCHAR* pszQuery);
    HRESULT ProcessDocument(IXMLDOMNode* pNode);
    HRESULT SendDocument();

    // Selection.
    // Arguments enter as written unless the library's own patterns quote
    // them as XPath literals.
    HRESULT ExecuteXPathQuery(IXMLDOMNode** ppNode, ULONG cchTemplate, const WCHAR* pszTemplate,
                              std::list<const WCHAR*> args, ArgumentForm form = ArgumentAsWritten);
    HRESULT SelectSingleNode(const WCHAR* pszXPath, IXMLDOMNode** ppNode);

    // Editing primitives. A null parent means the document node where noted.
    HRESULT GetElementInterface(IXMLDOMNode* pNode, IXMLDOMElement** ppElement);
    HRESULT SetStringAttribute(IXMLDOMNode* pNode, const WCHAR* pszName, const WCHAR* pszValue);
    HRESULT SetIntAttribute(IXMLDOMNode* pNode, const WCHAR* pszName, LONG lValue);
    HRESULT SetTypeAttribute(IXMLDOMNode* pNode, const WCHAR* pszType);
    HRESULT CreateElementNode(DOMNodeType nodeType, const WCHAR* pszName, IXMLDOMNode** ppNode);
    HRESULT AppendChildNode(IXMLDOMNode* pParent, IXMLDOMNode* pChild, IXMLDOMNode** ppAppended);
    HRESULT AppendChildNode(IXMLDOMNode* pParent, IXMLDOMNode* pChild);
    // Takes a half-made element out of its parent again; the caller keeps
    // its reference.
    HRESULT RemoveChildNode(IXMLDOMNode* pParent, IXMLDOMNode* pChild);
    HRESULT CreateChildElement(IXMLDOMNode* pParent, DOMNodeType nodeType, const WCHAR* pszName,
                               IXMLDOMNode** ppNode);
    HRESULT CreateProvisioningRoot(IXMLDOMNode** ppRoot);
    HRESULT FindProvisioningRoot(IXMLDOMNode** ppRoot);
    HRESULT AddCharacteristic(IXMLDOMNode* pParent, const WCHAR* pszType, IXMLDOMNode** ppNode);
    HRESULT AddNoCharacteristic(IXMLDOMNode* pParent, const WCHAR* pszType, IXMLDOMNode** ppNode);
    HRESULT FormatOneArg(const WCHAR* pszPattern, const WCHAR* pszArg, WCHAR** ppszText);
    HRESULT SelectNodeFormatted(const WCHAR* pszPattern, const WCHAR* pszArg, IXMLDOMNode** ppNode);
    HRESULT GetTopLevelCharacteristic(const WCHAR* pszType, IXMLDOMNode** ppNode);

    // Entry collections.
    HRESULT GetCollectionName(CMEntryKind kind, const WCHAR** ppszType);
    HRESULT GetEntriesCharacteristic(CMEntryKind kind, IXMLDOMNode** ppNode);
    HRESULT MarkEntryDeleted(CMEntryKind kind, const WCHAR* pszEntryName, IXMLDOMNode** ppNode);

private:
    HRESULT AddTypedElement(IXMLDOMNode* pParent, const WCHAR* pszElement, const WCHAR* pszType,
                            IXMLDOMNode** ppNode);
    ConfigMgrUtil_t(const ConfigMgrUtil_t&);
    ConfigMgrUtil_t& operator=(const ConfigMgrUtil_t&);

    // Whether this object's CoInitializeEx counted: a thread already in
    // another apartment refuses it, and its COM must outlive this object.
    bool m_fComInitialized;
};

#endif
