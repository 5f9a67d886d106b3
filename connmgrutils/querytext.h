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

// Fills the "%s" placeholders of a template of cchTemplate characters from
// args, in order, into new heap text (LocalFree). E_INVALIDARG for a null
// template, a placeholder count that differs from the list, or a null or
// overlong text; *ppszResult is null on failure.
HRESULT ExpandQueryTemplate(WCHAR** ppszResult, const WCHAR* pszTemplate, ULONG cchTemplate,
                            std::list<const WCHAR*> args);

// Whether a name must enter the library's XPath patterns as an XPath
// literal: only a double quote breaks the patterns' own quotes.
bool HoldsDoubleQuote(const WCHAR* pszText);

// pszText as an XPath string literal that matches exactly that text, quotes
// included: "text", 'text' when it holds a double quote, or a concat() when
// it holds both kinds. New heap text (LocalFree).
HRESULT MakeXPathLiteral(const WCHAR* pszText, WCHAR** ppszLiteral);

// pszText with & < > " ' replaced by their XML entities, as new heap text
// (LocalFree); S_OK with *ppszEscaped null when nothing needs replacing.
HRESULT EscapeXmlText(const WCHAR* pszText, WCHAR** ppszEscaped);

// Narrow copy (low byte of each character) in new heap memory (LocalFree);
// null when memory runs out.
char* WideStrToCStr(const WCHAR* pszWide);

#endif
