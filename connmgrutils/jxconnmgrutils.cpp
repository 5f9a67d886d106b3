/*
 * Turns one configuration type into a query document, then reads, edits, duplicates, deletes and
 * sends settings through it, reporting failures as CSimpleExcept. The constructor expands the
 * request and loads it into a reference-counted document object that copies of a CMQuery share, so
 * an edit through one copy is seen by the others. Reads and edits first select a node by XPath and
 * then work on it through the document object. Each public operation collects what it acquires in
 * a small struct that RunGuarded releases on a throw. Parameter edits stay in the shared document
 * until SendConfigDocument is called, while DuplicateConfigNode sends by itself.
 */
#include "jxconnmgrutils.h"

#include "cmdiag.h"
#include "querytext.h"
#include "simcfgutil.h"

#include <devplatform/cellcore.h>
#include <devplatform/errors.h>
#include <devplatform/heap.h>
#include <devplatform/oleauto.h>
#include <devplatform/strsafe.h>

#include <cstring>
#include <new>

// ---- Module frame -----------------------------------------------------------

#define ZONE_NAME_UNDEFINED                                                                        \
    { 'U', 'n', 'd', 'e', 'f', 'i', 'n', 'e', 'd', 0 }

// The first three zone names stand at the positions of ZONEBIT_FUNCTION, ZONEBIT_ERROR and
// ZONEBIT_INFO, so a new zone needs its name at the index of its bit. The starting mask 0x7 is 1 +
// 2 + 4, which turns on exactly those three; bits 3 to 15 are unnamed and off.
DBGPARAM dpCurSettings = {
    {'V', 'E', 'V', 'O', 'R', 'O', 'V', 'E', 'R', '.', 'D', 'L', 'L', 0},
    {
        {'F', 'u', 'n', 'c', 't', 'i', 'o', 'n', 's', 0},
        {'E', 'r', 'r', 'o', 'r', 's', 0},
        {'I', 'n', 'f', 'o', 'r', 'm', 'a', 't', 'i', 'o', 'n', 0},
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
        ZONE_NAME_UNDEFINED,
    },
    0x00000007,
};

void DebugCheckFailed(const WCHAR* pszFile, int nLine) {
    // Calls the print routine directly instead of going through CMTRACE, which is why a cleared
    // zone mask does not silence it.
    NKDbgPrintfW(WTEXT("%s: DEBUGCHK failed in file %s at line %d \r\n"), WTEXT("Unknown"), pszFile,
                 nLine);
}

BOOL DllMain(HANDLE hModule, DWORD dwReason, LPVOID /* lpReserved */) {
    // Only process attach does any work; every other reason, detach included, leaves here with
    // FALSE and releases nothing.
    if (dwReason != DLL_PROCESS_ATTACH)
        return FALSE;
    HMODULE hMod = static_cast<HMODULE>(hModule);
    // Thread attach and detach notices would only reach the early return above, so they are turned
    // off.
    DisableThreadLibraryCalls(hMod);
    RegisterDbgZones(hMod, &dpCurSettings);
    RegisterDbgZones(hMod, &dpCurSettings);
    // The access check decides whether the attach succeeds: any failure code ends in FALSE. It
    // runs after the zones are registered, so the error line below already obeys the module's
    // mask.
    if (SUCCEEDED(CellcoreCheckApiAccess(WTEXT("CMUTILS"), WTEXT("DllMain"), 1)))
        return TRUE;
    CMTRACE(ZONEBIT_ERROR, WTEXT("CMUTILS: Invalid API Permission\r\n"));
    return FALSE;
}

// ---- CSimpleExcept ------------------------------------------------------------

CSimpleExcept::CSimpleExcept(HRESULT hr, const WCHAR* pszMessage, INT nLine, const char* pszFile,
                             const char* pszFunction)
    : std::exception(), m_hr(hr), m_pszMessage(pszMessage), m_nLine(nLine), m_pszFile(pszFile),
      m_pszFunction(pszFunction), m_pszWhat(NULL) {}

// Each object makes its own narrow text, so none is freed twice.
CSimpleExcept::CSimpleExcept(const CSimpleExcept& other)
    : std::exception(other), m_hr(other.m_hr), m_pszMessage(other.m_pszMessage),
      m_nLine(other.m_nLine), m_pszFile(other.m_pszFile), m_pszFunction(other.m_pszFunction),
      m_pszWhat(NULL) {}

// The message, file and function are copied as pointers, not as text, so they must outlive every
// copy of the exception. The throws in this file pass literals, which meets that rule.
CSimpleExcept& CSimpleExcept::operator=(const CSimpleExcept& other) {
    if (this != &other) {
        std::exception::operator=(other);
        m_hr = other.m_hr;
        m_pszMessage = other.m_pszMessage;
        m_nLine = other.m_nLine;
        m_pszFile = other.m_pszFile;
        m_pszFunction = other.m_pszFunction;
        if (m_pszWhat != NULL)
            LocalFree(m_pszWhat);
        // The cached narrow text belonged to the old message. Clearing the pointer after the free
        // makes the next what() convert the new message, and keeps the destructor from freeing the
        // old text again.
        m_pszWhat = NULL;
    }
    return *this;
}

CSimpleExcept::~CSimpleExcept() throw() {
    if (m_pszWhat != NULL)
        LocalFree(m_pszWhat);
}

// Converts the wide message on the first call and keeps the result, so later calls return the same
// pointer. The object owns that text: the pointer is good until the exception is destroyed or
// assigned to.
const char* CSimpleExcept::what() const throw() {
    if (m_pszWhat == NULL && m_pszMessage != NULL)
        m_pszWhat = WideStrToCStr(m_pszMessage);
    return m_pszWhat;
}

// The message must be a plain narrow literal, because WTEXT is applied to it here. As a macro it
// records the line of the throw itself, which a helper function would lose.
#define CMQ_THROW(hr, message, function)                                                           \
    throw CSimpleExcept((hr), WTEXT(message), __LINE__, __FILE__, (function))

// The failure policy around the guarded work of a public operation: a
// CSimpleExcept releases what the operation holds, prints its "(throw)" line
// and goes on to the caller as a copy; any other exception (a list copy out
// of memory) releases what is held and passes unchanged.
template <class Held, class Work>
static void RunGuarded(Held* pHeld, void (*pfnRelease)(Held*), const WCHAR* pszThrowLine,
                       Work work) {
    // On success nothing is released here: the work must free what it no longer needs and may
    // leave its result in place, as the constructor and SelectNode do. The release function can
    // meet any stage of the work, so it has to cope with members that are still empty.
    try {
        work();
    } catch (CSimpleExcept& e) {
        pfnRelease(pHeld);
        CMTRACE(ZONEBIT_FUNCTION, pszThrowLine);
        // The copy carries the same code, message, line and function, so the caller sees where the
        // failure began and not this line. With nested operations, such as a read whose selection
        // fails, each level releases its own holdings and prints its own line in turn.
        throw CSimpleExcept(e);
    } catch (...) {
        pfnRelease(pHeld);
        throw;
    }
}

// Clears the pointer as well as freeing the text, so a second call on the same variable does
// nothing. The constructor relies on this: it frees the request itself, and its release function
// may be handed the same field.
static void FreeHeapText(WCHAR** ppszText) {
    if (*ppszText != NULL)
        LocalFree(*ppszText);
    *ppszText = NULL;
}

// ---- The shared document object ----------------------------------------------

// Copies and assigned objects share one document object; the count of its
// users lives with it. Every m_pUtil is one of these, so the cast back from
// the base is sound.
struct SharedConfigMgrUtil_t : ConfigMgrUtil_t {
    // Starts at 1 for the CMQuery that creates the object. For example, constructing a query gives
    // 1, copying it gives 2, destroying one of the two gives 1, and destroying the other gives 0
    // and deletes the document object.
    ULONG cUsers;
};

static ConfigMgrUtil_t* NewSharedUtil() {
    // The nothrow form makes a failed allocation come back as NULL, which the constructor turns
    // into a CSimpleExcept with E_OUTOFMEMORY instead of letting std::bad_alloc out.
    SharedConfigMgrUtil_t* pShared = new (std::nothrow) SharedConfigMgrUtil_t;
    if (pShared == NULL)
        return NULL;
    pShared->cUsers = 1;
    return pShared;
}

static void AddUtilUser(ConfigMgrUtil_t* pUtil) {
    if (pUtil != NULL)
        ++static_cast<SharedConfigMgrUtil_t*>(pUtil)->cUsers;
}

static void ReleaseUtilUser(ConfigMgrUtil_t* pUtil) {
    if (pUtil == NULL)
        return;
    SharedConfigMgrUtil_t* pShared = static_cast<SharedConfigMgrUtil_t*>(pUtil);
    // The delete goes through the derived type, the one that was allocated, so it does not depend
    // on the base having a virtual destructor. The caller must drop its pointer afterwards, since
    // the object may be gone.
    if (--pShared->cUsers == 0)
        delete pShared;
}

// ---- Lifecycle ----------------------------------------------------------------

static const WCHAR s_szRequestTemplate[] = {
    '<', 'w', 'a', 'p', '-', 'p', 'r', 'o', 'v', 'i', 's', 'i', 'o', 'n', 'i', 'n', 'g', 'd', 'o',
    'c', '>', '<', 'c', 'h', 'a', 'r', 'a', 'c', 't', 'e', 'r', 'i', 's', 't', 'i', 'c', '-', 'q',
    'u', 'e', 'r', 'y', ' ', 't', 'y', 'p', 'e', '=', '"', '%', 's', '"', ' ', 'r', 'e', 'c', 'u',
    'r', 's', 'i', 'v', 'e', '=', '"', 't', 'r', 'u', 'e', '"', ' ', '/', '>', '<', '/', 'w', 'a',
    'p', '-', 'p', 'r', 'o', 'v', 'i', 's', 'i', 'o', 'n', 'i', 'n', 'g', 'd', 'o', 'c', '>', 0};

static const char* const s_pszCtorName = "CMQuery::CMQuery";

// What the constructor holds until it returns or throws.
struct Construction {
    WCHAR* pszRequest;
    // Points at the new object's m_pUtil instead of copying it, so the release function sees the
    // value assigned midway through construction.
    ConfigMgrUtil_t** ppUtil;
};

// When a constructor throws, the destructor of that object does not run, so the user counted for
// m_pUtil has to be given back here.
static void ReleaseConstruction(Construction* pBuild) {
    FreeHeapText(&pBuild->pszRequest);
    ReleaseUtilUser(*pBuild->ppUtil);
    *pBuild->ppUtil = NULL;
}

// The list holds only the caller's pointer, not a copy of the text, and pszType is needed just
// until the request is expanded. A type of CM_GPRSEntries fills the single %s of the template and
// gives type="CM_GPRSEntries" beside recursive="true". A NULL type is refused before anything is
// acquired.
CMQuery::CMQuery(const WCHAR* pszType) : m_pUtil(NULL) {
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: +CMQuery::CMQuery\r\n"));
    std::list<const WCHAR*> args;
    Construction build = {NULL, &m_pUtil};
    if (pszType == NULL)
        CMQ_THROW(E_INVALIDARG, "No document name given", s_pszCtorName);
    args.push_back(pszType);
    RunGuarded(&build, ReleaseConstruction, WTEXT("CMUTILS: -CMQuery::CMQuery (throw)\r\n"), [&]() {
        // The type must stay one attribute value of the request; the limit
        // is on the type as given, however long its escaped form.
        HRESULT hr = ExpandTemplateAs(ArgumentXmlEscaped, &build.pszRequest, s_szRequestTemplate,
                                      sizeof(s_szRequestTemplate) / sizeof(WCHAR) - 1, args);
        if (FAILED(hr))
            CMQ_THROW(hr, "Failed to create query string", s_pszCtorName);

        // Stored in the member at once, so that a failure of the load below is cleaned up through
        // ppUtil.
        m_pUtil = NewSharedUtil();
        if (m_pUtil == NULL)
            CMQ_THROW(E_OUTOFMEMORY, "Failed to create ConfigMgrUtil_t", s_pszCtorName);

        hr = m_pUtil->LoadQueryDocument(build.pszRequest);
        if (FAILED(hr))
            CMQ_THROW(hr, "Failed to initialize query document", s_pszCtorName);
        // The request text has served its purpose once the document is loaded. Only this text is
        // freed on success; m_pUtil stays with the new object.
        FreeHeapText(&build.pszRequest);
    });
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: -CMQuery::CMQuery\r\n"));
}

// Shares the document instead of cloning it, so a copy is no snapshot: a later change made through
// either object shows in both.
CMQuery::CMQuery(const CMQuery& other) : m_pUtil(other.m_pUtil) {
    AddUtilUser(m_pUtil);
}

// Gives up one user, and the document object goes only with the last one. There is no SendDocument
// call here, so edits meant for the device must be sent before the last CMQuery is destroyed.
CMQuery::~CMQuery() {
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: +CMQuery::~CMQuery\r\n"));
    ReleaseUtilUser(m_pUtil);
    m_pUtil = NULL;
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: -CMQuery::~CMQuery\r\n"));
}

CMQuery& CMQuery::operator=(const CMQuery& other) {
    // Taking the new user first keeps self-assignment harmless.
    AddUtilUser(other.m_pUtil);
    // This may delete the document the object held before, if no other CMQuery uses it. On
    // self-assignment the count goes from 1 to 2 and back to 1, so the document survives.
    ReleaseUtilUser(m_pUtil);
    m_pUtil = other.m_pUtil;
    return *this;
}

// Reports failure through its return value, unlike the reading and editing methods, which throw;
// the caller has to test the result.
LONG CMQuery::SendConfigDocument() {
    if (m_pUtil == NULL)
        return E_INVALIDARG;
    return m_pUtil->SendDocument();
}

// ---- Reading ------------------------------------------------------------------

static const char* const s_pszExecuteName = "CMQuery::ExecuteXPathQuery";
static const char* const s_pszQueryName = "CMQuery::QueryParamStrValue";

// CMQuery::ExecuteXPathQuery, with the arguments entering the template in
// the given form: as written for callers' templates, as XPath literals for
// the library's own patterns.
static IXMLDOMNode* SelectNode(CMQuery* pQuery, ArgumentForm form, const WCHAR* pszQuery,
                               const std::list<const WCHAR*>& args, LONG* phr) {
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: +CMQuery::ExecuteXPathQuery\r\n"));
    IXMLDOMNode* pNode = NULL;
    ConfigMgrUtil_t* pUtil = pQuery->m_pUtil;
    if (pUtil == NULL)
        CMQ_THROW(E_INVALIDARG, "NULL configuration document", s_pszExecuteName);
    if (pszQuery == NULL)
        CMQ_THROW(E_INVALIDARG, "NULL query template", s_pszExecuteName);
    // What is guarded is the result pointer itself. It is released only when the work throws;
    // otherwise its reference is handed to the caller.
    RunGuarded(&pNode, &ReleaseInterface<IXMLDOMNode>,
               WTEXT("CMUTILS: -CMQuery::ExecuteXPathQuery (throw)\r\n"), [&]() {
                   HRESULT hr = pUtil->ExecuteXPathQuery(
                       &pNode, static_cast<ULONG>(lstrlenW(pszQuery)), pszQuery, args, form);
                   // Set before the failure test, so a caller who passed phr gets the code even
                   // when the exception follows. The two argument checks above throw without
                   // touching it.
                   if (phr != NULL)
                       *phr = hr;
                   if (FAILED(hr))
                       CMQ_THROW(hr, "XPath query failed", s_pszExecuteName);
               });
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: -CMQuery::ExecuteXPathQuery\r\n"));
    // The caller owns this reference and must release it. A selection that succeeds without a
    // match can leave NULL here, which the callers in this file check for and report as
    // E_INVALIDARG.
    return pNode;
}

IXMLDOMNode* CMQuery::ExecuteXPathQuery(const WCHAR* pszQuery, std::list<const WCHAR*> args,
                                        LONG* phr) {
    // Arguments go in as written, so the quotes come from the caller's template: [@type="%s"] with
    // Home becomes [@type="Home"]. The library's own pattern in DuplicateConfigNode has a bare %s
    // instead, because there the expansion supplies the quotes.
    return SelectNode(this, ArgumentAsWritten, pszQuery, args, phr);
}

// What a read holds while it runs; each member is released only if set.
struct ValueRead {
    IXMLDOMNode* pNode;
    IXMLDOMElement* pElement;
    BSTR bstrName;
    VARIANT value;
};

// Runs both at the end of a successful read and after a throw at any step. SysFreeString accepts
// NULL, and VariantClear leaves the value empty, so whatever was not yet acquired costs nothing.
static void ReleaseValueRead(ValueRead* pRead) {
    ReleaseInterface(&pRead->pNode);
    ReleaseInterface(&pRead->pElement);
    SysFreeString(pRead->bstrName);
    pRead->bstrName = NULL;
    VariantClear(&pRead->value);
}

// New heap text holding the VARIANT's string up to its first zero.
static WCHAR* CopyValueText(const VARIANT& value) {
    // Only string values can be returned as text. A call that succeeded but produced an empty or
    // null VARIANT therefore ends here with E_FAIL.
    if (value.vt != VT_BSTR)
        CMQ_THROW(E_FAIL, "Unexpected parameter type", s_pszQueryName);
    UINT cch = SysStringLen(value.bstrVal);
    // The limit keeps cch + 1 from wrapping to 0, which would ask for no room at all while the
    // copy still writes a terminator.
    WCHAR* pszText = cch < 0xFFFFFFFFu ? AllocWideChars(cch + 1) : NULL;
    if (pszText == NULL)
        CMQ_THROW(E_OUTOFMEMORY, "Out of memory", s_pszQueryName);
    // A NULL BSTR stands for an empty string and has length 0, so one character is allocated and
    // this terminator is the whole result. For text with an inner zero, such as ab, zero, cd, six
    // characters are allocated but the copy stops after ab.
    pszText[0] = 0;
    if (value.bstrVal != NULL)
        lstrcpyW(pszText, value.bstrVal);
    return pszText;
}

// Both forms of QueryParamStrValue: the node's value, or (fAttribute) the
// value of the element's attribute pszAttribute.
static WCHAR* QueryValue(CMQuery* pQuery, const WCHAR* pszQuery,
                         const std::list<const WCHAR*>& args, bool fAttribute,
                         const WCHAR* pszAttribute) {
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: +CMQuery::QueryParamStrValue\r\n"));
    ValueRead read = {NULL, NULL, NULL, VARIANT()};
    // Must come before the guarded work, because the release function passes this value to
    // VariantClear, which acts on its type field.
    VariantInit(&read.value);
    if (pszQuery == NULL)
        CMQ_THROW(E_INVALIDARG, "NULL query template", s_pszQueryName);
    if (pQuery->m_pUtil == NULL)
        CMQ_THROW(E_INVALIDARG, "NULL XML configuration", s_pszQueryName);
    WCHAR* pszText = NULL;
    RunGuarded(&read, ReleaseValueRead, WTEXT("CMUTILS: -CMQuery::QueryParamStrValue (throw)\r\n"),
               [&]() {
                   LONG hrSelect = S_OK;
                   // A failed selection throws from inside this call and passes through the guard
                   // here as well. The test below covers the other case, a selection that succeeds
                   // but finds nothing.
                   read.pNode = pQuery->ExecuteXPathQuery(pszQuery, args, &hrSelect);
                   if (read.pNode == NULL)
                       CMQ_THROW(E_INVALIDARG, "Query node does not exist", s_pszQueryName);
                   HRESULT hr;
                   if (fAttribute) {
                       // Attributes are read through the element interface, so the query must
                       // select an element in this form; any other node type makes the interface
                       // request fail. In the other form the query should lead to a node that has
                       // a value of its own, such as an attribute.
                       hr = read.pNode->QueryInterface(IID_IXMLDOMElement,
                                                       reinterpret_cast<void**>(&read.pElement));
                       if (FAILED(hr))
                           CMQ_THROW(hr, "Could not retrieve element from node", s_pszQueryName);
                       read.bstrName = SysAllocString(pszAttribute);
                       hr = read.pElement->getAttribute(read.bstrName, &read.value);
                   } else {
                       hr = read.pNode->get_nodeValue(&read.value);
                   }
                   // S_FALSE is a success code and passes this test, leaving CopyValueText to
                   // judge whether a string really came back.
                   if (FAILED(hr))
                       CMQ_THROW(hr, "No value returned for returned node value", s_pszQueryName);
                   // The copy has to be made before the release, which frees the BSTR it is taken
                   // from.
                   pszText = CopyValueText(read.value);
                   ReleaseValueRead(&read);
               });
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: -CMQuery::QueryParamStrValue\r\n"));
    // The text is a separate allocation that the caller owns and must free; it does not depend on
    // the document or on this object.
    return pszText;
}

WCHAR* CMQuery::QueryParamStrValue(const WCHAR* pszQuery, std::list<const WCHAR*> args) {
    return QueryValue(this, pszQuery, args, false, NULL);
}

WCHAR* CMQuery::QueryParamStrValue(const WCHAR* pszQuery, std::list<const WCHAR*> args,
                                   WCHAR* pszAttribute) {
    return QueryValue(this, pszQuery, args, true, pszAttribute);
}

// ---- Updating -----------------------------------------------------------------

static const char* const s_pszChangeName = "CMQuery::ChangeParamValue";
// The name enters as an XPath literal: "name" for a name without a double
// quote, as in ./parm[@name="%s"].
static const WCHAR* const s_pszParmPattern = WTEXT("./parm[@name=%s]");

// The new "value": a string, or a number whose 32 bits are kept.
struct ParamValue {
    // Selects which of the two fields below counts: pszValue when false, ulValue when true. The
    // text is borrowed from the caller and is used only during the call.
    bool fNumber;
    const WCHAR* pszValue;
    ULONG ulValue;
};

// Everything ChangeParam acquires on its way. All four members start as NULL, so the release is
// valid at whichever step the work stops.
struct ParamChange {
    IXMLDOMNode* pParent;
    IXMLDOMNode* pParm;
    WCHAR* pszQueryText;
    BSTR bstrQuery;
};

static void ReleaseParamChange(ParamChange* pChange) {
    ReleaseInterface(&pChange->pParent);
    ReleaseInterface(&pChange->pParm);
    FreeHeapText(&pChange->pszQueryText);
    SysFreeString(pChange->bstrQuery);
    pChange->bstrQuery = NULL;
}

// Copies the bits instead of converting the number, so values above the signed range keep their
// pattern: 0xFFFFFFFF becomes -1 and 0x80000000 becomes -2147483648.
static LONG SignedBits(ULONG ulValue) {
    LONG lValue;
    memcpy(&lValue, &ulValue, sizeof(lValue));
    return lValue;
}

// Both forms of ChangeParamValue.
static void ChangeParam(CMQuery* pQuery, const WCHAR* pszQuery, const std::list<const WCHAR*>& args,
                        const WCHAR* pszName, const ParamValue& value) {
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: +CMQuery::ChangeParamValue\r\n"));
    ParamChange change = {NULL, NULL, NULL, NULL};
    if (pszQuery == NULL)
        CMQ_THROW(E_INVALIDARG, "NULL query template", s_pszChangeName);
    RunGuarded(&change, ReleaseParamChange,
               WTEXT("CMUTILS: -CMQuery::ChangeParamValue (throw)\r\n"), [&]() {
                   LONG hrSelect = S_OK;
                   // The caller's query must select the element that holds the parm, not the parm
                   // itself; the parm is looked up or created below it.
                   change.pParent = pQuery->ExecuteXPathQuery(pszQuery, args, &hrSelect);
                   if (change.pParent == NULL)
                       CMQ_THROW(E_INVALIDARG, "Failed to find parent node", s_pszChangeName);

                   // For the name UserName this gives ./parm[@name="UserName"]. The leading ./
                   // limits the search to direct children, so a parm of the same name inside a
                   // nested characteristic is not touched.
                   HRESULT hr = ExpandWithLiteral(&change.pszQueryText, s_pszParmPattern, pszName);
                   if (FAILED(hr))
                       CMQ_THROW(hr, "Failed to create node query string", s_pszChangeName);

                   change.bstrQuery = SysAllocString(change.pszQueryText);
                   if (change.bstrQuery == NULL)
                       CMQ_THROW(E_OUTOFMEMORY, "Failed to allocate BSTR", s_pszChangeName);

                   // Cannot be NULL at this point, since the selection above throws when the query
                   // has no document.
                   ConfigMgrUtil_t* pUtil = pQuery->m_pUtil;
                   // Selects the first match in document order, so if the parent holds two parms
                   // of the same name only the first one is changed.
                   hr = change.pParent->selectSingleNode(change.bstrQuery, &change.pParm);
                   // S_FALSE means that no such parm exists. It counts as success, so FAILED would
                   // not catch it, and it has to be told apart from both a hit and a real error
                   // before the node is used.
                   if (hr == S_FALSE) {
                       hr = pUtil->CreateChildElement(change.pParent, NODE_ELEMENT, WTEXT("parm"),
                                                      &change.pParm);
                       if (FAILED(hr))
                           CMQ_THROW(hr, "Failed to add parameter node", s_pszChangeName);
                       if (change.pParm == NULL)
                           CMQ_THROW(E_INVALIDARG, "NULL parameter node", s_pszChangeName);
                       // The name is what the lookup above matches on; with it set, a second
                       // change of the same parameter finds this element instead of adding
                       // another.
                       hr = pUtil->SetStringAttribute(change.pParm, WTEXT("name"), pszName);
                       if (FAILED(hr)) {
                           // A "parm" without its "name" would make every later
                           // submission malformed; the first failure is reported.
                           pUtil->RemoveChildNode(change.pParent, change.pParm);
                           CMQ_THROW(hr, "Failed to change node name", s_pszChangeName);
                       }
                   } else if (FAILED(hr)) {
                       CMQ_THROW(hr, "Failed to select parameter", s_pszChangeName);
                   }
                   if (change.pParm == NULL)
                       CMQ_THROW(E_INVALIDARG, "FATAL:: NULL parameter node", s_pszChangeName);

                   // From here a found parm and a new one are treated alike: only the value
                   // attribute is written, and any other attributes of an existing parm are kept.
                   if (value.fNumber)
                       hr = pUtil->SetIntAttribute(change.pParm, WTEXT("value"),
                                                   SignedBits(value.ulValue));
                   else
                       hr = pUtil->SetStringAttribute(change.pParm, WTEXT("value"), value.pszValue);
                   if (FAILED(hr))
                       CMQ_THROW(hr, "Failed to change attribute value", s_pszChangeName);

                   // Frees the working references only. The changed element stays in the document,
                   // and nothing is sent here, so several changes can be gathered before one
                   // SendConfigDocument.
                   ReleaseParamChange(&change);
               });
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: -CMQuery::ChangeParamValue\r\n"));
}

void CMQuery::ChangeParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args,
                               const WCHAR* pszName, const WCHAR* pszValue) {
    ParamValue value = {false, pszValue, 0};
    ChangeParam(this, pszQuery, args, pszName, value);
}

void CMQuery::ChangeParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args,
                               const WCHAR* pszName, ULONG ulValue) {
    ParamValue value = {true, NULL, ulValue};
    ChangeParam(this, pszQuery, args, pszName, value);
}

// Another name for ChangeParamValue, with the same behaviour: a missing parm is added, an existing
// one overwritten.
void CMQuery::UpdateParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args,
                               const WCHAR* pszName, const WCHAR* pszValue) {
    ChangeParamValue(pszQuery, args, pszName, pszValue);
}

void CMQuery::UpdateParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args,
                               const WCHAR* pszName, ULONG ulValue) {
    ChangeParamValue(pszQuery, args, pszName, ulValue);
}

// ---- Duplicating ----------------------------------------------------------------

static const char* const s_pszDuplicateName = "CMQuery::DuplicateConfigNode";
// Both names enter as XPath literals: "name" for a name without a double
// quote, as in //characteristic[@type="%s"]/characteristic[@type="%s"].
static const WCHAR* const s_pszDuplicatePattern =
    WTEXT("//characteristic[@type=%s]/characteristic[@type=%s]");

// The found node, its clone and the characteristic that receives the clone. Releasing them drops
// only the references held here; a clone that was appended lives on in the document.
struct Duplication {
    IXMLDOMNode* pSource;
    IXMLDOMNode* pCopy;
    IXMLDOMNode* pTarget;
};

static void ReleaseDuplication(Duplication* pDup) {
    ReleaseInterface(&pDup->pSource);
    ReleaseInterface(&pDup->pCopy);
    ReleaseInterface(&pDup->pTarget);
}

void CMQuery::DuplicateConfigNode(const WCHAR* pszCharacteristic, const WCHAR* pszSource,
                                  const WCHAR* pszDestination) {
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: +CMQuery::DuplicateCMConfigNode\r\n"));
    Duplication dup = {NULL, NULL, NULL};
    std::list<const WCHAR*> args;
    if (pszSource == NULL)
        CMQ_THROW(E_INVALIDARG, "CM Source node", s_pszDuplicateName);
    if (pszDestination == NULL)
        CMQ_THROW(E_INVALIDARG, "CM Destination node", s_pszDuplicateName);
    if (pszCharacteristic == NULL)
        CMQ_THROW(E_INVALIDARG, "CM characteristic node", s_pszDuplicateName);
    RunGuarded(&dup, ReleaseDuplication,
               WTEXT("CMUTILS: -CMQuery::DuplicateCMConfigNode (throw)\r\n"), [&]() {
                   // The order matters, as the arguments fill the pattern from left to right:
                   // CM_GPRSEntries and then Home give
                   // //characteristic[@type="CM_GPRSEntries"]/characteristic[@type="Home"].
                   args.push_back(pszCharacteristic);
                   args.push_back(pszSource);
                   LONG hrSelect = S_OK;
                   // Goes to SelectNode directly because the public ExecuteXPathQuery inserts
                   // arguments as written, while this pattern needs them turned into quoted
                   // literals.
                   dup.pSource = SelectNode(this, ArgumentXPathLiteral, s_pszDuplicatePattern, args,
                                            &hrSelect);
                   if (dup.pSource == NULL)
                       CMQ_THROW(E_INVALIDARG, "Query node does not exist", s_pszDuplicateName);

                   // VARIANT_TRUE asks for a deep clone, so the parms and nested characteristics
                   // come along. The clone has no parent yet and is not part of the document.
                   HRESULT hr = dup.pSource->cloneNode(VARIANT_TRUE, &dup.pCopy);
                   if (FAILED(hr))
                       CMQ_THROW(hr, "XPath clone node", s_pszDuplicateName);
                   // Renamed while still detached, so a failure here or in the next step leaves no
                   // half-made copy in the document under the source's name.
                   hr = m_pUtil->SetTypeAttribute(dup.pCopy, pszDestination);
                   if (FAILED(hr))
                       CMQ_THROW(hr, "XPath rename node", s_pszDuplicateName);
                   hr = m_pUtil->GetTopLevelCharacteristic(pszCharacteristic, &dup.pTarget);
                   if (FAILED(hr))
                       CMQ_THROW(hr, "XPath add top level characteristic node", s_pszDuplicateName);
                   hr = m_pUtil->AppendChildNode(dup.pTarget, dup.pCopy);
                   if (FAILED(hr))
                       CMQ_THROW(hr, "Failed to append duplicated node", s_pszDuplicateName);
                   // The same call SendConfigDocument makes, so the caller needs no separate send
                   // after duplicating. A failed send is thrown like any other step.
                   hr = m_pUtil->SendDocument();
                   if (FAILED(hr))
                       CMQ_THROW(hr, "Failed to commit updated document", s_pszDuplicateName);

                   ReleaseDuplication(&dup);
               });
    CMTRACE(ZONEBIT_FUNCTION, WTEXT("CMUTILS: -CMQuery::DuplicateCMConfigNode\r\n"));
}

// ---- Deleting -------------------------------------------------------------------

struct DeleteOperation {
    // Together with the trace lines, message and function name below, this is all that differs
    // between the two deletions; a further kind of entry needs only another constant like the two
    // that follow.
    CMEntryKind kind;
    const WCHAR* pszEnterLine;
    const WCHAR* pszLeaveLine;
    const WCHAR* pszMessage;
    const char* pszFunction;
};

static const DeleteOperation s_deleteGprs = {
    CMEntry_GPRS, WTEXT("CMUTILS: +CMQuery::DeleteGprsSetting\r\n"),
    WTEXT("CMUTILS: -CMQuery::DeleteGprsSetting\r\n"),
    WTEXT("Failed to release GPRS CM DOM object"), "CMQuery::DeleteGprsSetting"};

static const DeleteOperation s_deleteProxy = {
    CMEntry_Proxy, WTEXT("CMUTILS: +CMQuery::DeleteProxySetting\r\n"),
    WTEXT("CMUTILS: -CMQuery::DeleteProxySetting\r\n"),
    WTEXT("Failed to release proxy CM DOM object"), "CMQuery::DeleteProxySetting"};

// Nothing is held when the mark fails, so the throw needs no handler.
static void MarkForDeletion(ConfigMgrUtil_t* pUtil, const DeleteOperation& op,
                            const WCHAR* pszEntryName) {
    IXMLDOMNode* pMark = NULL;
    CMTRACE(ZONEBIT_FUNCTION, op.pszEnterLine);
    // A missing document is given a failure code of its own, so it takes the same throw as a
    // failed mark.
    HRESULT hr =
        pUtil != NULL ? pUtil->MarkEntryDeleted(op.kind, pszEntryName, &pMark) : E_INVALIDARG;
    // Written out instead of using CMQ_THROW, because that macro applies WTEXT to a literal and
    // op.pszMessage is already wide text. The leave line is not printed on this path.
    if (FAILED(hr))
        throw CSimpleExcept(hr, op.pszMessage, __LINE__, __FILE__, op.pszFunction);
    // The marked node is not needed any further, so only the reference is dropped. No send follows
    // here; that is left to the caller.
    ReleaseInterface(&pMark);
    CMTRACE(ZONEBIT_FUNCTION, op.pszLeaveLine);
}

void CMQuery::DeleteGprsSetting(const WCHAR* pszEntryName) {
    MarkForDeletion(m_pUtil, s_deleteGprs, pszEntryName);
}

void CMQuery::DeleteProxySetting(const WCHAR* pszEntryName) {
    MarkForDeletion(m_pUtil, s_deleteProxy, pszEntryName);
}
