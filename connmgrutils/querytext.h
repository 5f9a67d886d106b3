// Text routines: template expansion, quoting for XPath and XML, narrow
// conversion, and wide heap blocks whose byte size cannot wrap.
#ifndef CONNMGRUTILS_QUERYTEXT_H
#define CONNMGRUTILS_QUERYTEXT_H

#include <devplatform/types.h>

#include <list>

// Every template, argument and name: at most 65,535 characters before the
// terminator.
#define CMUTILS_TEXT_LIMIT 0x10000u

// A heap block of cch wide characters (LocalFree), or null when memory runs
// out or its byte size would not fit in 32 bits.
WCHAR* AllocWideChars(ULONG cch);

// How an argument enters an expanded text.
enum ArgumentForm {
    // Verbatim: callers quote their own arguments.
    ArgumentAsWritten,
    // & < > " ' replaced by their XML entities, so that the text stays one
    // attribute value.
    ArgumentXmlEscaped,
    // An XPath string literal that matches exactly the text, quotes
    // included: "text", 'text' when it holds a double quote, or nested
    // concat() calls of at most a few dozen pieces each when it holds both.
    ArgumentXPathLiteral
};

// Fills the "%s" placeholders of a template of cchTemplate characters from
// args, in order, into new heap text (LocalFree). E_INVALIDARG for a null
// template, a placeholder count that differs from the list, or a null or
// overlong text; *ppszResult is null on failure.
HRESULT ExpandQueryTemplate(WCHAR** ppszResult, const WCHAR* pszTemplate, ULONG cchTemplate,
                            std::list<const WCHAR*> args);

// ExpandQueryTemplate with each argument entered in the given form. The
// limit applies to the template and to each argument as given, not to the
// form it takes.
HRESULT ExpandTemplateAs(ArgumentForm form, WCHAR** ppszResult, const WCHAR* pszTemplate,
                         ULONG cchTemplate, std::list<const WCHAR*> args);

// Fills the one "%s" of pszPattern with pszName as an XPath literal (see
// ArgumentXPathLiteral), into new heap text (LocalFree); E_INVALIDARG for a
// null or overlong name.
HRESULT ExpandWithLiteral(WCHAR** ppszResult, const WCHAR* pszPattern, const WCHAR* pszName);

// Whether a name must enter the library's XPath patterns as an XPath
// literal: only a double quote breaks the patterns' own quotes.
bool HoldsDoubleQuote(const WCHAR* pszText);

// Narrow copy (low byte of each character) in new heap memory (LocalFree);
// null when memory runs out.
char* WideStrToCStr(const WCHAR* pszWide);

#endif
