#include "querytext.h"

#include "cmdiag.h"
#include "simcfgutil.h"

#include <devplatform/errors.h>
#include <devplatform/heap.h>
#include <devplatform/strsafe.h>

#include <cstring>

WCHAR* AllocWideChars(ULONG cch) {
    // The device's byte counts are 32-bit: refuse what would wrap.
    if (cch > 0x7FFFFFFFu)
        return NULL;
    return static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, cch * static_cast<UINT>(sizeof(WCHAR))));
}

// Number of "%s" in the first cch characters of pszTemplate.
static ULONG CountPlaceholders(const WCHAR* pszTemplate, ULONG cch) {
    ULONG cPlaceholders = 0;
    // A terminator ends the count even when cch says more.
    for (ULONG i = 0; i + 1 < cch && pszTemplate[i] != 0; ++i) {
        if (pszTemplate[i] == '%' && pszTemplate[i + 1] == 's')
            ++cPlaceholders;
    }
    return cPlaceholders;
}

// Sums the bounded lengths of the template and every argument.
static HRESULT MeasureTexts(const WCHAR* pszTemplate, const std::list<const WCHAR*>& args,
                            ULONG* pcchTotal) {
    size_t cch = 0;
    HRESULT hr = StringCchLengthW(pszTemplate, CMUTILS_TEXT_LIMIT, &cch);
    if (FAILED(hr))
        return hr;
    ULONG cchTotal = static_cast<ULONG>(cch);
    for (std::list<const WCHAR*>::const_iterator it = args.begin(); it != args.end(); ++it) {
        hr = StringCchLengthW(*it, CMUTILS_TEXT_LIMIT, &cch);
        if (FAILED(hr))
            return hr;
        ULONG cchNext = cchTotal + static_cast<ULONG>(cch);
        if (cchNext < cchTotal)
            return E_FAIL;
        cchTotal = cchNext;
    }
    *pcchTotal = cchTotal;
    return S_OK;
}

// How the template's text after the last placeholder is written: by a
// bounded copy up to the template's terminator once the arguments are used
// up (the request and parameter texts), or by the walk itself up to the
// template length (selections).
enum TemplateRest { RestCopiedAfterArguments, RestWalked };

// Measures once, allocates once and writes the expansion in one pass.
static HRESULT FillTemplate(WCHAR** ppszResult, const WCHAR* pszTemplate, ULONG cchTemplate,
                            const std::list<const WCHAR*>& args, TemplateRest rest) {
    ULONG cchTotal = 0;
    HRESULT hr = MeasureTexts(pszTemplate, args, &cchTotal);
    if (FAILED(hr))
        return hr;
    if (cchTotal == 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    WCHAR* pszBuffer = AllocWideChars(cchTotal + 1);
    if (pszBuffer == NULL)
        return E_OUTOFMEMORY;
    memset(pszBuffer, 0, (cchTotal + 1) * sizeof(WCHAR));

    WCHAR* pszWrite = pszBuffer;
    ULONG cchWritten = 0;
    size_t cchRemaining = cchTotal;
    ULONG iPos = 0;
    std::list<const WCHAR*>::const_iterator itArg = args.begin();
    while (iPos < cchTemplate && cchWritten < cchTotal && pszTemplate[iPos] != 0) {
        if (rest == RestCopiedAfterArguments && itArg == args.end())
            break;
        if (pszTemplate[iPos] == '%' && cchTemplate - iPos >= 2 && pszTemplate[iPos + 1] == 's' &&
            itArg != args.end()) {
            WCHAR* pszEnd = NULL;
            hr = StringCchCopyExW(pszWrite, cchRemaining, *itArg, &pszEnd, NULL,
                                  STRSAFE_IGNORE_NULLS);
            if (FAILED(hr)) {
                LocalFree(pszBuffer);
                return hr;
            }
            ULONG cchArg = static_cast<ULONG>(pszEnd - pszWrite);
            pszWrite = pszEnd;
            cchWritten += cchArg;
            cchRemaining -= cchArg;
            ++itArg;
            iPos += 2;
        } else {
            *pszWrite++ = pszTemplate[iPos++];
            ++cchWritten;
            --cchRemaining;
        }
    }
    if (rest == RestCopiedAfterArguments && iPos < cchTemplate)
        hr = StringCchCopyExW(pszWrite, cchRemaining + 1, pszTemplate + iPos, NULL, NULL, 0);

    *ppszResult = pszBuffer;
    if (FAILED(hr)) {
        LocalFree(pszBuffer);
        *ppszResult = NULL;
    }
    return hr;
}

HRESULT ExpandQueryTemplate(WCHAR** ppszResult, const WCHAR* pszTemplate, ULONG cchTemplate,
                            std::list<const WCHAR*> args) {
    if (ppszResult == NULL)
        return E_INVALIDARG;
    *ppszResult = NULL;
    if (pszTemplate == NULL)
        return E_INVALIDARG;
    if (CountPlaceholders(pszTemplate, cchTemplate) != args.size())
        return E_INVALIDARG;
    return FillTemplate(ppszResult, pszTemplate, cchTemplate, args, RestCopiedAfterArguments);
}

HRESULT ConfigMgrUtil_t::ExecuteXPathQuery(IXMLDOMNode** ppNode, ULONG cchTemplate,
                                           const WCHAR* pszTemplate, std::list<const WCHAR*> args) {
    if (pszTemplate == NULL || ppNode == NULL)
        return S_OK;
    // A count mismatch is no error here: the caller just gets no node.
    if (CountPlaceholders(pszTemplate, cchTemplate) != args.size()) {
        ReleaseInterface(ppNode);
        return S_OK;
    }
    WCHAR* pszXPath = NULL;
    HRESULT hr = FillTemplate(&pszXPath, pszTemplate, cchTemplate, args, RestWalked);
    if (SUCCEEDED(hr)) {
        if (CmZoneOn(ZONEBIT_INFO))
            NKDbgPrintfW(WTEXT("DUDEDUVEZ: ConfigMgrUtil_t::ExecuteXPathQuery: %s\n\r"), pszXPath);
        hr = SelectSingleNode(pszXPath, ppNode);
        LocalFree(pszXPath);
    }
    if (FAILED(hr))
        ReleaseInterface(ppNode);
    return hr;
}

bool HoldsDoubleQuote(const WCHAR* pszText) {
    if (pszText == NULL)
        return false;
    for (ULONG i = 0; i < CMUTILS_TEXT_LIMIT && pszText[i] != 0; ++i) {
        if (pszText[i] == '"')
            return true;
    }
    return false;
}

// XPath literal forms: a quote kind the text lacks, or concat() of pieces.
HRESULT MakeXPathLiteral(const WCHAR* pszText, WCHAR** ppszLiteral) {
    if (ppszLiteral == NULL)
        return E_INVALIDARG;
    *ppszLiteral = NULL;
    size_t cchText = 0;
    HRESULT hr = StringCchLengthW(pszText, CMUTILS_TEXT_LIMIT, &cchText);
    if (FAILED(hr))
        return hr;
    ULONG cDouble = 0;
    ULONG cSingle = 0;
    for (size_t i = 0; i < cchText; ++i) {
        cDouble += pszText[i] == '"';
        cSingle += pszText[i] == '\'';
    }

    if (cDouble == 0 || cSingle == 0) {
        WCHAR wQuote = cDouble == 0 ? '"' : '\'';
        WCHAR* pszOut = AllocWideChars(static_cast<ULONG>(cchText) + 3);
        if (pszOut == NULL)
            return E_OUTOFMEMORY;
        pszOut[0] = wQuote;
        memcpy(pszOut + 1, pszText, cchText * sizeof(WCHAR));
        pszOut[cchText + 1] = wQuote;
        pszOut[cchText + 2] = 0;
        *ppszLiteral = pszOut;
        return S_OK;
    }

    // concat("a",'"',"b"): each double quote becomes '"', each run between
    // them "run"; at most 8 characters per input character plus the frame.
    WCHAR* pszOut = AllocWideChars(static_cast<ULONG>(cchText) * 8 + 10);
    if (pszOut == NULL)
        return E_OUTOFMEMORY;
    static const WCHAR szOpen[] = {'c', 'o', 'n', 'c', 'a', 't', '('};
    WCHAR* p = pszOut;
    memcpy(p, szOpen, sizeof(szOpen));
    p += sizeof(szOpen) / sizeof(WCHAR);
    bool bInRun = false;
    bool bFirst = true;
    for (size_t i = 0; i < cchText; ++i) {
        if (pszText[i] == '"') {
            if (bInRun)
                *p++ = '"';
            bInRun = false;
            if (!bFirst)
                *p++ = ',';
            *p++ = '\'';
            *p++ = '"';
            *p++ = '\'';
        } else {
            if (!bInRun) {
                if (!bFirst)
                    *p++ = ',';
                *p++ = '"';
                bInRun = true;
            }
            *p++ = pszText[i];
        }
        bFirst = false;
    }
    if (bInRun)
        *p++ = '"';
    *p++ = ')';
    *p = 0;
    *ppszLiteral = pszOut;
    return S_OK;
}

struct XmlEntity {
    WCHAR wChar;
    const WCHAR* pszEntity;
    ULONG cchEntity;
};

static const XmlEntity s_rgEntities[] = {
    {'&', WTEXT("&amp;"), 5},  {'<', WTEXT("&lt;"), 4},    {'>', WTEXT("&gt;"), 4},
    {'"', WTEXT("&quot;"), 6}, {'\'', WTEXT("&apos;"), 6},
};

static const XmlEntity* FindEntity(WCHAR wChar) {
    for (size_t i = 0; i < sizeof(s_rgEntities) / sizeof(s_rgEntities[0]); ++i) {
        if (s_rgEntities[i].wChar == wChar)
            return &s_rgEntities[i];
    }
    return NULL;
}

HRESULT EscapeXmlText(const WCHAR* pszText, WCHAR** ppszEscaped) {
    if (ppszEscaped == NULL)
        return E_INVALIDARG;
    *ppszEscaped = NULL;
    size_t cchText = 0;
    HRESULT hr = StringCchLengthW(pszText, CMUTILS_TEXT_LIMIT, &cchText);
    if (FAILED(hr))
        return hr;
    ULONG cchOut = 0;
    bool bNeeded = false;
    for (size_t i = 0; i < cchText; ++i) {
        const XmlEntity* pEntity = FindEntity(pszText[i]);
        cchOut += pEntity != NULL ? pEntity->cchEntity : 1;
        bNeeded = bNeeded || pEntity != NULL;
    }
    if (!bNeeded)
        return S_OK;
    WCHAR* pszOut = AllocWideChars(cchOut + 1);
    if (pszOut == NULL)
        return E_OUTOFMEMORY;
    WCHAR* p = pszOut;
    for (size_t i = 0; i < cchText; ++i) {
        const XmlEntity* pEntity = FindEntity(pszText[i]);
        if (pEntity != NULL) {
            memcpy(p, pEntity->pszEntity, pEntity->cchEntity * sizeof(WCHAR));
            p += pEntity->cchEntity;
        } else {
            *p++ = pszText[i];
        }
    }
    *p = 0;
    *ppszEscaped = pszOut;
    return S_OK;
}

char* WideStrToCStr(const WCHAR* pszWide) {
    ULONG cch = static_cast<ULONG>(lstrlenW(pszWide)) + 1;
    char* pszNarrow = static_cast<char*>(LocalAlloc(LMEM_FIXED, cch));
    if (pszNarrow == NULL) {
        NKDbgPrintfW(WTEXT("Out of memory error in CMUtils WideStrToCStr\n\r"));
        return NULL;
    }
    memset(pszNarrow, 0, cch);
    for (ULONG i = 0; i < cch; ++i)
        pszNarrow[i] = static_cast<char>(pszWide[i] & 0xFF);
    return pszNarrow;
}
