// Text crossing between the DOM's 16-bit BSTRs and libxml2's UTF-8.
#ifndef DEVPLATFORM_XMLDOM_DOM_TEXT_H
#define DEVPLATFORM_XMLDOM_DOM_TEXT_H

#include <devplatform/oleauto.h>

#include <libxml/xmlstring.h>

#include <string>

namespace devplatform {
namespace dom {

// UTF-8 of the whole BSTR (by its length; null is empty). E_INVALIDARG
// for a lone surrogate or a character an XML document cannot hold (zero
// included), so nothing reaches the tree damaged. Throws std::bad_alloc.
HRESULT XmlTextFromBstr(BSTR text, std::string* out);

// A new BSTR of UTF-8 text from the tree (null text gives an empty BSTR).
// E_OUTOFMEMORY, or E_UNEXPECTED should the tree hold malformed UTF-8.
HRESULT BstrFromXmlText(const xmlChar* text, BSTR* out);
HRESULT BstrFromXmlText(const std::string& text, BSTR* out);

// The variant holds a new BSTR of the text (VT_BSTR) on success.
HRESULT VariantFromXmlText(const xmlChar* text, VARIANT* out);

// Attribute text of a value: VT_BSTR as text; VT_INT and VT_I4 as signed
// decimal; VT_UINT as unsigned decimal. Other types give E_INVALIDARG.
HRESULT AttributeTextFromVariant(const VARIANT& value, std::string* out);

// An element or attribute name from a BSTR: E_INVALIDARG unless it is an
// XML name.
HRESULT XmlNameFromBstr(BSTR name, std::string* out);

inline const xmlChar* XmlChars(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

} // namespace dom
} // namespace devplatform

#endif
