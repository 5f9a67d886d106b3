/*
 * Keeps one working XML document of provisioning settings, edits it through the DOM and submits it
 * to the configuration manager. m_pDoc parses text and creates nodes, while m_pDocNode is the same
 * document seen as a node, through which selections, default appends and submissions go, so the
 * two must stay in step. Edits remain in memory until SendDocument; LoadQueryDocument instead
 * replaces the contents and submits them at once. Lookups rest on S_FALSE, a success code that
 * here means no node matched, so SUCCEEDED alone does not prove that a node was found.
 */
#include "simcfgutil.h"

#include "cmdiag.h"
#include "querytext.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/com.h>
#include <devplatform/errors.h>
#include <devplatform/heap.h>
#include <devplatform/oleauto.h>
#include <devplatform/strsafe.h>

#include <cstring>

static const WCHAR* const s_pszRootPath = WTEXT("/wap-provisioningdoc");
static const WCHAR* const s_pszRootElement = WTEXT("wap-provisioningdoc");
// The pattern brings its own double quotes, so a type filled in here must hold none.
static const WCHAR* const s_pszTopLevelPattern =
    WTEXT("/wap-provisioningdoc/characteristic[@type=\"%s\"]");
// For a type holding a double quote, which enters as an XPath literal.
static const WCHAR* const s_pszTopLevelLiteralPattern =
    WTEXT("/wap-provisioningdoc/characteristic[@type=%s]");

ConfigMgrUtil_t::ConfigMgrUtil_t() : m_pDocNode(NULL), m_pDoc(NULL), m_fComInitialized(false) {
    m_fComInitialized = SUCCEEDED(CoInitializeEx(NULL, COINIT_MULTITHREADED));
    // A failed creation shows later as the E_FAIL of LoadQueryDocument.
    CreateDocument();
    DEBUGCHK(m_pDoc != NULL);
    AttachDocumentNode(m_pDoc);
}

// Both interfaces go before CoUninitialize, since the last one on a thread may unload the
// libraries that implement them.
ConfigMgrUtil_t::~ConfigMgrUtil_t() {
    ReleaseDocument();
    ReleaseDocumentNode();
    if (m_fComInitialized)
        CoUninitialize();
}

// Changes m_pDoc alone: m_pDocNode goes on referring to the former document until
// AttachDocumentNode is called with the new one.
HRESULT ConfigMgrUtil_t::CreateDocument() {
    ReleaseDocument();
    return CoCreateInstance(CLSID_DOMDocument, NULL, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                            reinterpret_cast<void**>(&m_pDoc));
}

// The old node is released before the query, so pUnknown must be kept alive by some other
// reference, as m_pDoc is in both calls here. A null pUnknown leaves the old node in place; a
// failed query leaves none.
HRESULT ConfigMgrUtil_t::AttachDocumentNode(IUnknown* pUnknown) {
    if (pUnknown == NULL)
        return E_FAIL;
    ReleaseDocumentNode();
    HRESULT hr = pUnknown->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&m_pDocNode));
    DEBUGCHK(m_pDocNode != NULL);
    return hr;
}

void ConfigMgrUtil_t::ReleaseDocument() {
    ReleaseInterface(&m_pDoc);
}

void ConfigMgrUtil_t::ReleaseDocumentNode() {
    ReleaseInterface(&m_pDocNode);
}

HRESULT ConfigMgrUtil_t::LoadQueryDocument(const WCHAR* pszQuery) {
    BSTR bstrQuery = SysAllocString(pszQuery);
    HRESULT hr = S_OK;
    VARIANT_BOOL fLoaded = VARIANT_FALSE;
    if (m_pDoc == NULL) {
        hr = E_FAIL;
    } else if (bstrQuery == NULL) {
        // Loading nothing would pass for an unparsable request.
        hr = E_OUTOFMEMORY;
    } else {
        // A text that does not parse gives a success code with fLoaded false; that code is
        // returned as it is and nothing is submitted. After a successful parse the earlier
        // contents and any unsent edits are gone.
        hr = m_pDoc->loadXML(bstrQuery, &fLoaded);
        if (SUCCEEDED(hr) && fLoaded != VARIANT_FALSE) {
            hr = AttachDocumentNode(m_pDoc);
            if (SUCCEEDED(hr))
                hr = ProcessDocument(m_pDocNode);
        }
    }
    SysFreeString(bstrQuery);
    return hr;
}

// Creates a manager for this one exchange and releases it on every path after creation. The lock
// timeout must be set first; if that fails, the document is not submitted.
HRESULT ConfigMgrUtil_t::ProcessDocument(IXMLDOMNode* pNode) {
    IConfigManager* pManager = NULL;
    HRESULT hr = CoCreateInstance(CLSID_ConfigManager, NULL, CLSCTX_INPROC_SERVER,
                                  IID_IConfigManager, reinterpret_cast<void**>(&pManager));
    if (FAILED(hr))
        return hr;
    if (!DEBUGCHK(pManager != NULL))
        return E_FAIL;
    hr = pManager->SetLockTimeout(CFGMGR_WAIT_INFINITE);
    if (SUCCEEDED(hr))
        hr = pManager->ProcessDocument(pNode, CFGMGR_PROCESS_APPLY);
    pManager->Release();
    return hr;
}

HRESULT ConfigMgrUtil_t::SendDocument() {
    if (!DEBUGCHK(m_pDocNode != NULL))
        return E_INVALIDARG;
    return ProcessDocument(m_pDocNode);
}

// A node left in *ppNode by an earlier call is refused with E_FAIL, since overwriting it would
// lose its reference. S_FALSE from the DOM is passed on with *ppNode still null.
HRESULT ConfigMgrUtil_t::SelectSingleNode(const WCHAR* pszXPath, IXMLDOMNode** ppNode) {
    if (m_pDocNode == NULL || pszXPath == NULL || ppNode == NULL || *ppNode != NULL)
        return E_FAIL;
    // A failed copy goes on as a null (empty) expression, which fails there.
    BSTR bstrXPath = SysAllocString(pszXPath);
    HRESULT hr = m_pDocNode->selectSingleNode(bstrXPath, ppNode);
    SysFreeString(bstrXPath);
    return hr;
}

HRESULT ConfigMgrUtil_t::GetElementInterface(IXMLDOMNode* pNode, IXMLDOMElement** ppElement) {
    if (pNode == NULL)
        return E_INVALIDARG;
    return pNode->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(ppElement));
}

// An attribute value before it becomes a VARIANT: a string or a number.
struct AttributeValue {
    // Decides which of the other two fields is read: VT_BSTR takes pszValue, anything else takes
    // lValue.
    VARTYPE vt;
    // Borrowed from the caller; SetAttributeValue makes the BSTR copy.
    const WCHAR* pszValue;
    LONG lValue;
};

static HRESULT SetAttributeValue(ConfigMgrUtil_t* pUtil, IXMLDOMNode* pNode, const WCHAR* pszName,
                                 const AttributeValue& value) {
    IXMLDOMElement* pElement = NULL;
    HRESULT hr = pUtil->GetElementInterface(pNode, &pElement);
    if (FAILED(hr))
        return hr;
    VARIANT var;
    VariantInit(&var);
    var.vt = value.vt;
    if (value.vt == VT_BSTR)
        var.bstrVal = SysAllocString(value.pszValue);
    else
        var.intVal = value.lValue;
    // Both copies are attempted before either is checked, so one cleanup path serves every
    // outcome: SysFreeString accepts null, and VariantClear frees the string value along with the
    // VARIANT.
    BSTR bstrName = SysAllocString(pszName);
    // A failed copy must never reach the DOM as an empty string.
    if (bstrName == NULL || (var.vt == VT_BSTR && var.bstrVal == NULL))
        hr = E_OUTOFMEMORY;
    else
        hr = pElement->setAttribute(bstrName, var);
    SysFreeString(bstrName);
    VariantClear(&var);
    ReleaseInterface(&pElement);
    return hr;
}

HRESULT ConfigMgrUtil_t::SetStringAttribute(IXMLDOMNode* pNode, const WCHAR* pszName,
                                            const WCHAR* pszValue) {
    bool fValid = DEBUGCHK(pNode != NULL);
    // fValid stands on the right of && so that this check still runs after an earlier one has
    // failed; the other way round, short-circuiting would skip it. The same order is used wherever
    // several arguments are checked.
    fValid = DEBUGCHK(pszName != NULL) && fValid;
    fValid = DEBUGCHK(pszValue != NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    AttributeValue value = {VT_BSTR, pszValue, 0};
    return SetAttributeValue(this, pNode, pszName, value);
}

HRESULT ConfigMgrUtil_t::SetIntAttribute(IXMLDOMNode* pNode, const WCHAR* pszName, LONG lValue) {
    if (pNode == NULL || pszName == NULL)
        return E_INVALIDARG;
    AttributeValue value = {VT_INT, NULL, lValue};
    return SetAttributeValue(this, pNode, pszName, value);
}

HRESULT ConfigMgrUtil_t::SetTypeAttribute(IXMLDOMNode* pNode, const WCHAR* pszType) {
    bool fValid = DEBUGCHK(pNode != NULL);
    fValid = DEBUGCHK(pszType != NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    return SetStringAttribute(pNode, WTEXT("type"), pszType);
}

// The new node belongs to m_pDoc but has no place in its tree until it is appended. The null
// namespace argument puts it in no namespace.
HRESULT ConfigMgrUtil_t::CreateElementNode(DOMNodeType nodeType, const WCHAR* pszName,
                                           IXMLDOMNode** ppNode) {
    bool fValid = DEBUGCHK(m_pDoc != NULL);
    fValid = DEBUGCHK(pszName != NULL) && fValid;
    fValid = DEBUGCHK(ppNode != NULL && *ppNode == NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_UINT;
    type.uintVal = static_cast<UINT>(nodeType);
    BSTR bstrName = SysAllocString(pszName);
    HRESULT hr = E_OUTOFMEMORY;
    if (bstrName != NULL)
        hr = m_pDoc->createNode(type, bstrName, NULL, ppNode);
    VariantClear(&type);
    SysFreeString(bstrName);
    return hr;
}

// A null parent stands for the document node, so the child then lands at the top level of the
// document. *ppAppended receives a reference of its own, which the caller releases besides the one
// on pChild.
HRESULT ConfigMgrUtil_t::AppendChildNode(IXMLDOMNode* pParent, IXMLDOMNode* pChild,
                                         IXMLDOMNode** ppAppended) {
    if (pParent == NULL)
        pParent = m_pDocNode;
    bool fValid = DEBUGCHK(pParent != NULL);
    fValid = DEBUGCHK(pChild != NULL) && fValid;
    fValid = DEBUGCHK(ppAppended != NULL && *ppAppended == NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    return pParent->appendChild(pChild, ppAppended);
}

// The DOM's extra reference is dropped at once; the tree itself keeps the child.
HRESULT ConfigMgrUtil_t::AppendChildNode(IXMLDOMNode* pParent, IXMLDOMNode* pChild) {
    IXMLDOMNode* pAppended = NULL;
    HRESULT hr = AppendChildNode(pParent, pChild, &pAppended);
    ReleaseInterface(&pAppended);
    return hr;
}

// Here a null parent is an error, not the document node. Releasing pRemoved gives up only the
// reference that removeChild handed out.
HRESULT ConfigMgrUtil_t::RemoveChildNode(IXMLDOMNode* pParent, IXMLDOMNode* pChild) {
    if (pParent == NULL || pChild == NULL)
        return E_INVALIDARG;
    IXMLDOMNode* pRemoved = NULL;
    HRESULT hr = pParent->removeChild(pChild, &pRemoved);
    ReleaseInterface(&pRemoved);
    return hr;
}

// The caller's reference comes from the append, not from the creation, so *ppNode stays null when
// the creation fails.
HRESULT ConfigMgrUtil_t::CreateChildElement(IXMLDOMNode* pParent, DOMNodeType nodeType,
                                            const WCHAR* pszName, IXMLDOMNode** ppNode) {
    if (pParent == NULL)
        pParent = m_pDocNode;
    bool fValid = DEBUGCHK(pParent != NULL);
    fValid = DEBUGCHK(pszName != NULL) && fValid;
    fValid = DEBUGCHK(ppNode != NULL && *ppNode == NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    IXMLDOMNode* pNew = NULL;
    HRESULT hr = CreateElementNode(nodeType, pszName, &pNew);
    if (SUCCEEDED(hr))
        hr = AppendChildNode(pParent, pNew, ppNode);
    // A node that was never appended goes away with this release.
    ReleaseInterface(&pNew);
    return hr;
}

// Does not look for an existing root. An XML document has a single root element, so call this only
// after FindProvisioningRoot has answered S_FALSE, as GetTopLevelCharacteristic does.
HRESULT ConfigMgrUtil_t::CreateProvisioningRoot(IXMLDOMNode** ppRoot) {
    bool fValid = DEBUGCHK(m_pDoc != NULL);
    fValid = DEBUGCHK(ppRoot != NULL && *ppRoot == NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    return CreateChildElement(m_pDocNode, NODE_ELEMENT, s_pszRootElement, ppRoot);
}

HRESULT ConfigMgrUtil_t::FindProvisioningRoot(IXMLDOMNode** ppRoot) {
    if (m_pDocNode == NULL)
        return E_FAIL;
    BSTR bstrPath = SysAllocString(s_pszRootPath);
    if (bstrPath == NULL)
        return E_OUTOFMEMORY;
    HRESULT hr = m_pDocNode->selectSingleNode(bstrPath, ppRoot);
    SysFreeString(bstrPath);
    return hr;
}

// Appends the element first and sets its type afterwards. When the second step fails, *ppNode is
// not null although the result is a failure, and the caller must still release it.
HRESULT ConfigMgrUtil_t::AddTypedElement(IXMLDOMNode* pParent, const WCHAR* pszElement,
                                         const WCHAR* pszType, IXMLDOMNode** ppNode) {
    bool fValid = DEBUGCHK(pParent != NULL);
    fValid = DEBUGCHK(pszType != NULL) && fValid;
    fValid = DEBUGCHK(ppNode != NULL && *ppNode == NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    HRESULT hr = CreateChildElement(pParent, NODE_ELEMENT, pszElement, ppNode);
    if (FAILED(hr))
        return hr;
    hr = SetStringAttribute(*ppNode, WTEXT("type"), pszType);
    // An element without its "type" would make every later submission of
    // the document malformed; the out node still holds it. Should the
    // removal fail as well, the first failure is the one to report.
    if (FAILED(hr))
        RemoveChildNode(pParent, *ppNode);
    return hr;
}

HRESULT ConfigMgrUtil_t::AddCharacteristic(IXMLDOMNode* pParent, const WCHAR* pszType,
                                           IXMLDOMNode** ppNode) {
    return AddTypedElement(pParent, WTEXT("characteristic"), pszType, ppNode);
}

HRESULT ConfigMgrUtil_t::AddNoCharacteristic(IXMLDOMNode* pParent, const WCHAR* pszType,
                                             IXMLDOMNode** ppNode) {
    return AddTypedElement(pParent, WTEXT("nocharacteristic"), pszType, ppNode);
}

// pszPattern serves as the printf format, so it must hold exactly one "%s" and no other
// conversion. A percent sign in pszArg is copied as data.
HRESULT ConfigMgrUtil_t::FormatOneArg(const WCHAR* pszPattern, const WCHAR* pszArg,
                                      WCHAR** ppszText) {
    bool fValid = DEBUGCHK(pszPattern != NULL);
    fValid = DEBUGCHK(pszArg != NULL) && fValid;
    fValid = DEBUGCHK(ppszText != NULL && *ppszText == NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    size_t cchPattern = 0;
    size_t cchArg = 0;
    HRESULT hr = StringCchLengthW(pszPattern, CMUTILS_TEXT_LIMIT, &cchPattern);
    if (SUCCEEDED(hr))
        hr = StringCchLengthW(pszArg, CMUTILS_TEXT_LIMIT, &cchArg);
    if (FAILED(hr))
        return hr;
    // The two characters of "%s" leave room for the terminator.
    size_t cchBlock = cchPattern + cchArg;
    // Each length is at most 65,535, so the sum fits a ULONG. For s_pszTopLevelPattern (47
    // characters) and CM_Mappings (11) the block holds 58, while the text needs 45 + 11 + 1 = 57.
    WCHAR* pszText = AllocWideChars(static_cast<ULONG>(cchBlock));
    if (pszText == NULL)
        return E_OUTOFMEMORY;
    *ppszText = pszText;
    hr = StringCchPrintfW(pszText, cchBlock, pszPattern, pszArg);
    if (FAILED(hr)) {
        LocalFree(pszText);
        *ppszText = NULL;
    }
    return hr;
}

HRESULT ConfigMgrUtil_t::SelectNodeFormatted(const WCHAR* pszPattern, const WCHAR* pszArg,
                                             IXMLDOMNode** ppNode) {
    bool fValid = DEBUGCHK(m_pDocNode != NULL);
    fValid = DEBUGCHK(pszPattern != NULL) && fValid;
    fValid = DEBUGCHK(pszArg != NULL) && fValid;
    fValid = DEBUGCHK(ppNode != NULL && *ppNode == NULL) && fValid;
    if (!fValid)
        return E_FAIL;
    WCHAR* pszPath = NULL;
    HRESULT hr = FormatOneArg(pszPattern, pszArg, &pszPath);
    if (SUCCEEDED(hr)) {
        BSTR bstrPath = SysAllocString(pszPath);
        // Set beforehand so that a failed copy reports lack of memory and never reaches the DOM as
        // an empty expression.
        hr = E_OUTOFMEMORY;
        if (bstrPath != NULL)
            hr = m_pDocNode->selectSingleNode(bstrPath, ppNode);
        SysFreeString(bstrPath);
    }
    if (pszPath != NULL)
        LocalFree(pszPath);
    return hr;
}

// A type holding a double quote enters its pattern as an XPath literal.
static HRESULT SelectByLiteral(ConfigMgrUtil_t* pUtil, const WCHAR* pszPattern,
                               const WCHAR* pszName, IXMLDOMNode** ppNode) {
    WCHAR* pszPath = NULL;
    HRESULT hr = ExpandWithLiteral(&pszPath, pszPattern, pszName);
    if (SUCCEEDED(hr))
        hr = pUtil->SelectSingleNode(pszPath, ppNode);
    if (pszPath != NULL)
        LocalFree(pszPath);
    return hr;
}

// Finds the characteristic or creates it, together with a missing root, so even a lookup can
// change the working document. Types without a double quote take the plain pattern; a type such as
// 5" disk takes the literal one and gives [@type='5" disk'].
HRESULT ConfigMgrUtil_t::GetTopLevelCharacteristic(const WCHAR* pszType, IXMLDOMNode** ppNode) {
    bool fValid = DEBUGCHK(m_pDoc != NULL);
    fValid = DEBUGCHK(pszType != NULL) && fValid;
    fValid = DEBUGCHK(ppNode != NULL && *ppNode == NULL) && fValid;
    if (!fValid)
        return E_INVALIDARG;
    IXMLDOMNode* pRoot = NULL;
    HRESULT hr = FindProvisioningRoot(&pRoot);
    // Tested before SUCCEEDED, because S_FALSE would pass that test with pRoot still null.
    if (hr == S_FALSE)
        hr = CreateProvisioningRoot(&pRoot);
    if (SUCCEEDED(hr))
        hr = HoldsDoubleQuote(pszType)
                 ? SelectByLiteral(this, s_pszTopLevelLiteralPattern, pszType, ppNode)
                 : SelectNodeFormatted(s_pszTopLevelPattern, pszType, ppNode);
    // The root exists but holds no such type, so an empty characteristic is added under it.
    if (hr == S_FALSE)
        hr = AddCharacteristic(pRoot, pszType, ppNode);
    ReleaseInterface(&pRoot);
    return hr;
}

struct CollectionName {
    CMEntryKind kind;
    const WCHAR* pszType;
};

// Searched by kind, so the order of rows is free. A new CMEntryKind needs a row here, or
// GetCollectionName answers E_INVALIDARG for it.
static const CollectionName s_rgCollections[] = {
    {CMEntry_PPP, WTEXT("CM_PPPEntries")},     {CMEntry_GPRS, WTEXT("CM_GPRSEntries")},
    {CMEntry_Proxy, WTEXT("CM_ProxyEntries")}, {CMEntry_Mappings, WTEXT("CM_Mappings")},
    {CMEntry_Networks, WTEXT("CM_Networks")},
};

// Hands out a pointer to a static literal, which the caller must not free. On failure *ppszType is
// left untouched.
HRESULT ConfigMgrUtil_t::GetCollectionName(CMEntryKind kind, const WCHAR** ppszType) {
    if (!DEBUGCHK(ppszType != NULL))
        return E_INVALIDARG;
    for (size_t i = 0; i < sizeof(s_rgCollections) / sizeof(s_rgCollections[0]); ++i) {
        if (s_rgCollections[i].kind == kind) {
            *ppszType = s_rgCollections[i].pszType;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT ConfigMgrUtil_t::GetEntriesCharacteristic(CMEntryKind kind, IXMLDOMNode** ppNode) {
    const WCHAR* pszType = NULL;
    HRESULT hr = GetCollectionName(kind, &pszType);
    if (FAILED(hr))
        return hr;
    if (!DEBUGCHK(ppNode != NULL && *ppNode == NULL))
        return E_INVALIDARG;
    return GetTopLevelCharacteristic(pszType, ppNode);
}

// Records the deletion as a nocharacteristic element named after the entry, inside its collection.
// This edits the working document only; the settings are not touched until it is submitted.
HRESULT ConfigMgrUtil_t::MarkEntryDeleted(CMEntryKind kind, const WCHAR* pszEntryName,
                                          IXMLDOMNode** ppNode) {
    IXMLDOMNode* pCollection = NULL;
    bool fValid = DEBUGCHK(pszEntryName != NULL);
    fValid = DEBUGCHK(ppNode != NULL && *ppNode == NULL) && fValid;
    HRESULT hr = fValid ? S_OK : E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        hr = GetEntriesCharacteristic(kind, &pCollection);
        // S_FALSE would count as success below, with no collection to add to.
        if (hr == S_FALSE)
            hr = E_FAIL;
    }
    if (SUCCEEDED(hr))
        hr = AddNoCharacteristic(pCollection, pszEntryName, ppNode);
    // AddTypedElement can fail with the detached element still in *ppNode; this frees it and
    // leaves the caller a null pointer.
    if (FAILED(hr))
        ReleaseInterface(ppNode);
    ReleaseInterface(&pCollection);
    return hr;
}
