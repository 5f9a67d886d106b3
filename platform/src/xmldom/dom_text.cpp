/*
 * Checks and converts text on its way between BSTRs and the libxml2 tree. Inbound text is tested
 * for characters XML allows and then converted to UTF-8, with names also checked for XML name
 * syntax. Outbound text is converted to UTF-16 and copied into a new BSTR that the caller must
 * free.
 */
#include "dom_text.h"

#include "../internal/utf.h"

#include <devplatform/errors.h>

#include <libxml/tree.h>

#include <cstring>

namespace devplatform {
namespace dom {
namespace {

// XML 1.0 Char, checked per 16-bit unit; surrogate pairing is left to the
// UTF-8 conversion.
bool XmlCanHoldUnit(WCHAR unit) {
    // A surrogate half is let through here; the conversion afterwards refuses it if it has no
    // partner.
    return (unit >= 0xD800 && unit <= 0xDFFF) || internal::IsXmlChar(unit);
}

} // namespace

HRESULT XmlTextFromBstr(BSTR text, std::string* out) {
    const UINT length = SysStringLen(text);
    for (UINT i = 0; i < length; ++i)
        if (!XmlCanHoldUnit(text[i]))
            return E_INVALIDARG;
    if (!internal::Utf16ToUtf8(text, length, out))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT BstrFromXmlText(const xmlChar* text, BSTR* out) {
    const char* chars = reinterpret_cast<const char*>(text);
    std::u16string wide;
    if (chars != nullptr && !internal::Utf8ToUtf16(chars, std::strlen(chars), &wide))
        return E_UNEXPECTED;
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                             static_cast<UINT>(wide.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Goes through a C string, so text after an embedded zero byte is dropped.
HRESULT BstrFromXmlText(const std::string& text, BSTR* out) {
    return BstrFromXmlText(XmlChars(text), out);
}

HRESULT VariantFromXmlText(const xmlChar* text, VARIANT* out) {
    BSTR bstr = nullptr;
    HRESULT hr = BstrFromXmlText(text, &bstr);
    if (FAILED(hr))
        return hr;
    // Written only on success, and without clearing the variant first, so it must not own a value
    // on entry.
    out->vt = VT_BSTR;
    out->bstrVal = bstr;
    return S_OK;
}

HRESULT AttributeTextFromVariant(const VARIANT& value, std::string* out) {
    switch (value.vt) {
    case VT_BSTR:
        return XmlTextFromBstr(value.bstrVal, out);
    case VT_INT:
        *out = std::to_string(value.intVal);
        return S_OK;
    case VT_I4:
        *out = std::to_string(value.lVal);
        return S_OK;
    case VT_UINT:
        *out = std::to_string(value.uintVal);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

HRESULT XmlNameFromBstr(BSTR name, std::string* out) {
    HRESULT hr = XmlTextFromBstr(name, out);
    if (FAILED(hr))
        return hr;
    // The 0 allows no blanks around the name. An empty or null BSTR fails here, since an empty
    // string is no XML name.
    return xmlValidateName(XmlChars(*out), 0) == 0 ? S_OK : E_INVALIDARG;
}

} // namespace dom
} // namespace devplatform
