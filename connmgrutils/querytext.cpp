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

// Where an argument's form is written: nowhere while it is only measured,
// so that sizing and writing go through the same steps.
struct TextOut {
    WCHAR* pszOut;
    ULONG cch;
};

static void PutText(TextOut* pOut, const WCHAR* pszText, ULONG cchText) {
    if (pOut->pszOut != NULL)
        memcpy(pOut->pszOut + pOut->cch, pszText, cchText * sizeof(WCHAR));
    pOut->cch += cchText;
}

static void PutChar(TextOut* pOut, WCHAR wChar) {
    PutText(pOut, &wChar, 1);
}

struct XmlEntity {
    WCHAR wChar;
    const WCHAR* pszEntity;
    ULONG cchEntity;
};

// A tab or line break written as it is would reach the attribute value
// as a space: those go as character references.
static const XmlEntity s_rgEntities[] = {
    {'&', WTEXT("&amp;"), 5},  {'<', WTEXT("&lt;"), 4},    {'>', WTEXT("&gt;"), 4},
    {'"', WTEXT("&quot;"), 6}, {'\'', WTEXT("&apos;"), 6}, {'\t', WTEXT("&#9;"), 4},
    {'\n', WTEXT("&#10;"), 5}, {'\r', WTEXT("&#13;"), 5},
};

static const XmlEntity* FindEntity(WCHAR wChar) {
    for (size_t i = 0; i < sizeof(s_rgEntities) / sizeof(s_rgEntities[0]); ++i) {
        if (s_rgEntities[i].wChar == wChar)
            return &s_rgEntities[i];
    }
    return NULL;
}

static void PutXmlEscaped(TextOut* pOut, const WCHAR* pszText, ULONG cchText) {
    for (ULONG i = 0; i < cchText; ++i) {
        const XmlEntity* pEntity = FindEntity(pszText[i]);
        if (pEntity != NULL)
            PutText(pOut, pEntity->pszEntity, pEntity->cchEntity);
        else
            PutChar(pOut, pszText[i]);
    }
}

// XPath engines evaluate the arguments of one call recursively and refuse a
// few thousand of them, so concat() takes at most this many pieces and
// nests: three levels hold every text of the length limit.
static const ULONG s_cConcatArity = 64;

// The pieces of a literal's concat(): runs of double quotes, written in
// single quotes, and runs of anything else, written in double quotes.
static bool StartsPiece(const WCHAR* pszText, ULONG i) {
    return i == 0 || (pszText[i] == '"') != (pszText[i - 1] == '"');
}

// Whether the concat() group of the given span that holds piece iPiece
// opens (fOpen) or closes at it. A group holding a single group of the
// level below is not written: concat() takes two arguments or more.
static bool GroupEdgeAt(ULONG iPiece, ULONG cPieces, ULONG cSpan, ULONG cSpanBelow, bool fOpen) {
    ULONG iStart = iPiece - iPiece % cSpan;
    ULONG iEnd = iStart + cSpan < cPieces ? iStart + cSpan : cPieces;
    if ((iEnd - iStart + cSpanBelow - 1) / cSpanBelow < 2)
        return false;
    return fOpen ? iPiece == iStart : iPiece + 1 == iEnd;
}

static void PutXPathLiteral(TextOut* pOut, const WCHAR* pszText, ULONG cchText) {
    ULONG cDouble = 0;
    ULONG cSingle = 0;
    ULONG cPieces = 0;
    for (ULONG i = 0; i < cchText; ++i) {
        cDouble += pszText[i] == '"';
        cSingle += pszText[i] == '\'';
        cPieces += StartsPiece(pszText, i);
    }
    if (cDouble == 0 || cSingle == 0) {
        WCHAR wQuote = cDouble == 0 ? '"' : '\'';
        PutChar(pOut, wQuote);
        PutText(pOut, pszText, cchText);
        PutChar(pOut, wQuote);
        return;
    }

    // rgSpan[l]: the pieces a group of level l spans; the top level spans
    // them all. A text of the length limit has at most 65,535 pieces.
    ULONG rgSpan[3];
    ULONG cLevels = 0;
    ULONG cSpan = s_cConcatArity;
    do {
        rgSpan[cLevels++] = cSpan;
        cSpan *= s_cConcatArity;
    } while (rgSpan[cLevels - 1] < cPieces && cLevels < 3);

    static const WCHAR szConcat[] = {'c', 'o', 'n', 'c', 'a', 't', '('};
    ULONG iPiece = 0;
    for (ULONG i = 0; i < cchText; ++iPiece) {
        ULONG iEnd = i + 1;
        while (iEnd < cchText && !StartsPiece(pszText, iEnd))
            ++iEnd;
        if (iPiece > 0)
            PutChar(pOut, ',');
        for (ULONG l = cLevels; l-- > 0;) {
            if (GroupEdgeAt(iPiece, cPieces, rgSpan[l], l > 0 ? rgSpan[l - 1] : 1, true))
                PutText(pOut, szConcat, sizeof(szConcat) / sizeof(WCHAR));
        }
        WCHAR wQuote = pszText[i] == '"' ? '\'' : '"';
        PutChar(pOut, wQuote);
        PutText(pOut, pszText + i, iEnd - i);
        PutChar(pOut, wQuote);
        for (ULONG l = 0; l < cLevels; ++l) {
            if (GroupEdgeAt(iPiece, cPieces, rgSpan[l], l > 0 ? rgSpan[l - 1] : 1, false))
                PutChar(pOut, ')');
        }
        i = iEnd;
    }
}

static void PutArgument(ArgumentForm form, TextOut* pOut, const WCHAR* pszText, ULONG cchText) {
    if (form == ArgumentXmlEscaped)
        PutXmlEscaped(pOut, pszText, cchText);
    else if (form == ArgumentXPathLiteral)
        PutXPathLiteral(pOut, pszText, cchText);
    else
        PutText(pOut, pszText, cchText);
}

// The length of an argument in its form.
static ULONG FormLength(ArgumentForm form, const WCHAR* pszText, ULONG cchText) {
    TextOut measure = {NULL, 0};
    PutArgument(form, &measure, pszText, cchText);
    return measure.cch;
}

// Sums the bounded length of the template and the length of every
// argument in its form; the limit is on each argument as given.
template <class ArgIt>
static HRESULT MeasureTexts(const WCHAR* pszTemplate, ArgIt itFirst, ArgIt itLast,
                            ArgumentForm form, ULONG* pcchTotal) {
    size_t cch = 0;
    HRESULT hr = StringCchLengthW(pszTemplate, CMUTILS_TEXT_LIMIT, &cch);
    if (FAILED(hr))
        return hr;
    ULONG cchTotal = static_cast<ULONG>(cch);
    for (ArgIt it = itFirst; it != itLast; ++it) {
        hr = StringCchLengthW(*it, CMUTILS_TEXT_LIMIT, &cch);
        if (FAILED(hr))
            return hr;
        ULONG cchNext = cchTotal + FormLength(form, *it, static_cast<ULONG>(cch));
        if (cchNext < cchTotal)
            return E_FAIL;
        cchTotal = cchNext;
    }
    *pcchTotal = cchTotal;
    return S_OK;
}

// Writes an argument in its form at pszWrite, within cchRoom characters;
// *ppszEnd is where it ends. A verbatim argument goes through the bounded
// copy; the other forms were sized by MeasureTexts.
static HRESULT PutArgumentAt(ArgumentForm form, WCHAR* pszWrite, size_t cchRoom,
                             const WCHAR* pszArg, WCHAR** ppszEnd) {
    if (form == ArgumentAsWritten)
        return StringCchCopyExW(pszWrite, cchRoom, pszArg, ppszEnd, NULL, STRSAFE_IGNORE_NULLS);
    size_t cchArg = 0;
    HRESULT hr = StringCchLengthW(pszArg, CMUTILS_TEXT_LIMIT, &cchArg);
    if (FAILED(hr))
        return hr;
    if (FormLength(form, pszArg, static_cast<ULONG>(cchArg)) > cchRoom)
        return STRSAFE_E_INSUFFICIENT_BUFFER;
    TextOut out = {pszWrite, 0};
    PutArgument(form, &out, pszArg, static_cast<ULONG>(cchArg));
    *ppszEnd = pszWrite + out.cch;
    return S_OK;
}

// How the template's text after the last placeholder is written: by a
// bounded copy up to the template's terminator once the arguments are used
// up (the request and parameter texts), or by the walk itself up to the
// template length (selections).
enum TemplateRest { RestCopiedAfterArguments, RestWalked };

// Measures once, allocates once and writes the expansion in one pass.
template <class ArgIt>
static HRESULT FillTemplate(WCHAR** ppszResult, const WCHAR* pszTemplate, ULONG cchTemplate,
                            ArgIt itFirst, ArgIt itLast, TemplateRest rest, ArgumentForm form) {
    ULONG cchTotal = 0;
    HRESULT hr = MeasureTexts(pszTemplate, itFirst, itLast, form, &cchTotal);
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
    ArgIt itArg = itFirst;
    while (iPos < cchTemplate && cchWritten < cchTotal && pszTemplate[iPos] != 0) {
        if (rest == RestCopiedAfterArguments && itArg == itLast)
            break;
        if (pszTemplate[iPos] == '%' && cchTemplate - iPos >= 2 && pszTemplate[iPos + 1] == 's' &&
            itArg != itLast) {
            WCHAR* pszEnd = NULL;
            hr = PutArgumentAt(form, pszWrite, cchRemaining, *itArg, &pszEnd);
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

// Both expansions, without a further copy of the list.
static HRESULT ExpandArguments(ArgumentForm form, WCHAR** ppszResult, const WCHAR* pszTemplate,
                               ULONG cchTemplate, const std::list<const WCHAR*>& args) {
    if (ppszResult == NULL)
        return E_INVALIDARG;
    *ppszResult = NULL;
    if (pszTemplate == NULL)
        return E_INVALIDARG;
    if (CountPlaceholders(pszTemplate, cchTemplate) != args.size())
        return E_INVALIDARG;
    return FillTemplate(ppszResult, pszTemplate, cchTemplate, args.begin(), args.end(),
                        RestCopiedAfterArguments, form);
}

HRESULT ExpandWithLiteral(WCHAR** ppszResult, const WCHAR* pszPattern, const WCHAR* pszName) {
    if (ppszResult == NULL)
        return E_INVALIDARG;
    *ppszResult = NULL;
    if (pszPattern == NULL)
        return E_INVALIDARG;
    ULONG cchPattern = static_cast<ULONG>(lstrlenW(pszPattern));
    if (CountPlaceholders(pszPattern, cchPattern) != 1)
        return E_INVALIDARG;
    return FillTemplate(ppszResult, pszPattern, cchPattern, &pszName, &pszName + 1,
                        RestCopiedAfterArguments, ArgumentXPathLiteral);
}

HRESULT ExpandTemplateAs(ArgumentForm form, WCHAR** ppszResult, const WCHAR* pszTemplate,
                         ULONG cchTemplate, std::list<const WCHAR*> args) {
    return ExpandArguments(form, ppszResult, pszTemplate, cchTemplate, args);
}

HRESULT ExpandQueryTemplate(WCHAR** ppszResult, const WCHAR* pszTemplate, ULONG cchTemplate,
                            std::list<const WCHAR*> args) {
    return ExpandArguments(ArgumentAsWritten, ppszResult, pszTemplate, cchTemplate, args);
}

HRESULT ConfigMgrUtil_t::ExecuteXPathQuery(IXMLDOMNode** ppNode, ULONG cchTemplate,
                                           const WCHAR* pszTemplate, std::list<const WCHAR*> args,
                                           ArgumentForm form) {
    if (pszTemplate == NULL || ppNode == NULL)
        return S_OK;
    // A count mismatch is no error here: the caller just gets no node.
    if (CountPlaceholders(pszTemplate, cchTemplate) != args.size()) {
        ReleaseInterface(ppNode);
        return S_OK;
    }
    WCHAR* pszXPath = NULL;
    HRESULT hr = FillTemplate(&pszXPath, pszTemplate, cchTemplate, args.begin(), args.end(),
                              RestWalked, form);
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
