// connmgrutils: read and change the device's connection-manager settings
// through the configuration manager.
//
// A CMQuery holds one answered provisioning document (the working document)
// for one top-level characteristic type, such as "CM_GPRSEntries". Reads and
// edits work on that document; SendConfigDocument hands it back to the
// configuration manager. Every operation except SendConfigDocument, the
// destructor, copy and assignment reports failure by throwing CSimpleExcept.
//
// Text: wide text is 16-bit (WCHAR, unsigned short), zero-terminated. Text
// the library returns comes from the platform's general heap: release it with
// LocalFree, never with delete or free.
//
// Query templates: "%s" is a placeholder, filled in order from the argument
// list. The arguments are inserted as written (no quoting or escaping), so a
// caller that places outside text into its own template must quote it. Each
// template and argument is limited to 65,535 characters.
//
// Threads: a CMQuery initialises COM on the thread that constructs it and
// must be destroyed on that thread; one thread uses it at a time.
#ifndef CONNMGRUTILS_JXCONNMGRUTILS_H
#define CONNMGRUTILS_JXCONNMGRUTILS_H

// What callers need to follow the instructions below: LocalFree for the text
// the library returns, IXMLDOMNode for the nodes it hands out.
#include <devplatform/heap.h>
#include <devplatform/types.h>
#include <devplatform/xmldom.h>

#include <exception>
#include <list>

class ConfigMgrUtil_t;

// The exception of every failing operation. The five members are read
// directly; m_pszMessage, m_pszFile and m_pszFunction point to literals.
class PLATFORM_EXPORT CSimpleExcept : public std::exception {
public:
    HRESULT m_hr;              // the failure code
    const WCHAR* m_pszMessage; // short English description
    INT m_nLine;               // source line of the throw
    const char* m_pszFile;     // source file of the throw
    const char* m_pszFunction; // qualified name of the throwing member

    CSimpleExcept(HRESULT hr, const WCHAR* pszMessage, INT nLine, const char* pszFile,
                  const char* pszFunction);
    CSimpleExcept(const CSimpleExcept& other);
    CSimpleExcept& operator=(const CSimpleExcept& other);
    virtual ~CSimpleExcept() throw();

    // The message as narrow text (the low byte of each character), made on
    // first use and owned by this object; null when memory runs out.
    virtual const char* what() const throw();

private:
    mutable char* m_pszWhat;
};

class PLATFORM_EXPORT CMQuery {
public:
    // The document object; shared by copies and assigned objects.
    ConfigMgrUtil_t* m_pUtil;

    // Asks the configuration manager for every setting under pszType and
    // keeps the answer. Throws E_INVALIDARG ("No document name given") for a
    // null type, or the failing step's code: "Failed to create query string",
    // "Failed to create ConfigMgrUtil_t", "Failed to initialize query
    // document" (an unknown type is refused by the configuration manager).
    explicit CMQuery(const WCHAR* pszType);
    // Shares the other object's document: edits through one are seen by both.
    CMQuery(const CMQuery& other);
    // The document object goes with its last user.
    ~CMQuery();
    // Shares the other object's document; never throws.
    CMQuery& operator=(const CMQuery& other);

    // Hands the whole working document (every edit so far) to the
    // configuration manager; returns its HRESULT. Never throws. The document
    // stays held and may be edited and sent again.
    LONG SendConfigDocument();

    // Selects the first node matching the filled template, from the document
    // node. Returns the node (the caller releases it) or null when nothing
    // matched (*phr S_FALSE) or the placeholders and arguments differ in
    // number (*phr S_OK). *phr receives the selection's HRESULT. Throws
    // "XPath query failed" with the selection's code.
    IXMLDOMNode* ExecuteXPathQuery(const WCHAR* pszQuery, std::list<const WCHAR*> args, LONG* phr);

    // The value of the selected node (an attribute or text node) as new heap
    // text the caller releases with LocalFree. Throws E_INVALIDARG "Query
    // node does not exist" when nothing is selected, E_FAIL "Unexpected
    // parameter type" when the node has no text value.
    WCHAR* QueryParamStrValue(const WCHAR* pszQuery, std::list<const WCHAR*> args);
    // The value of attribute pszAttribute (only read) of the selected element
    // as new heap text (LocalFree). Throws E_NOINTERFACE "Could not retrieve
    // element from node" when the node is not an element, E_FAIL "Unexpected
    // parameter type" when the attribute is absent.
    WCHAR* QueryParamStrValue(const WCHAR* pszQuery, std::list<const WCHAR*> args,
                              WCHAR* pszAttribute);

    // Sets the "value" of the "parm" named pszName under the element the
    // template selects, adding the "parm" (as the last child) when missing.
    // The change stays in the working document until it is sent. Throws
    // "Failed to find parent node" when the template selects nothing.
    void UpdateParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args, const WCHAR* pszName,
                          const WCHAR* pszValue);
    // As above with a number: its 32 bits are stored as a signed integer.
    void UpdateParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args, const WCHAR* pszName,
                          ULONG ulValue);

    // Copies the entry pszSource of the collection pszCharacteristic, with
    // everything under it, as a new entry pszDestination (the collection's
    // last child), then submits the whole working document at once. Throws
    // E_INVALIDARG "Query node does not exist" when there is no such entry.
    void DuplicateConfigNode(const WCHAR* pszCharacteristic, const WCHAR* pszSource,
                             const WCHAR* pszDestination);

    // Mark a GPRS or proxy entry for deletion; the marks are submitted with
    // the next SendConfigDocument. Throw E_INVALIDARG for a null name.
    void DeleteGprsSetting(const WCHAR* pszEntryName);
    void DeleteProxySetting(const WCHAR* pszEntryName);

private:
    void ChangeParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args, const WCHAR* pszName,
                          const WCHAR* pszValue);
    void ChangeParamValue(const WCHAR* pszQuery, std::list<const WCHAR*> args, const WCHAR* pszName,
                          ULONG ulValue);
};

#endif
