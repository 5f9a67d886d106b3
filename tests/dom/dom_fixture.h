// Shared pieces of the DOM suites: a fresh document per test, short ways to
// load, select and read, and a check that libxml2's own blocks come back
// as well as the stand-in's counted objects.
#ifndef TESTS_DOM_DOM_FIXTURE_H
#define TESTS_DOM_DOM_FIXTURE_H

#include "support/leak_check.h"
#include "support/wide_text.h"

#include <devplatform/com.h>
#include <devplatform/errors.h>
#include <devplatform/xmldom.h>

#include <cstdint>
#include <string>

namespace domtest {

// UTF-16 text of a BSTR, by its length.
std::u16string Text(BSTR text);

// A BSTR of exactly this text (zeros and lone surrogates kept).
class ExactBstr {
public:
    explicit ExactBstr(const std::u16string& text);
    ~ExactBstr();
    ExactBstr(const ExactBstr&) = delete;
    ExactBstr& operator=(const ExactBstr&) = delete;
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

// Interface pointer of a node for comparisons of identity.
ComPtr<IXMLDOMElement> AsElement(IUnknown* node);

std::u16string XmlOf(IXMLDOMNode* node);
std::u16string NameOf(IXMLDOMNode* node);
DOMNodeType TypeOf(IXMLDOMNode* node);
// The node value as text, "(null)" for VT_NULL.
std::u16string ValueOf(IXMLDOMNode* node);
ULONG Refs(IUnknown* object);

VARIANT IntVariant(VARTYPE vt, int32_t value);

// A small answer of the configuration manager: two entries of a collection.
extern const char16_t kProvisioning[];

class DomTest : public LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new document (COM initialised by the fixture).
    ComPtr<IXMLDOMDocument> NewDocument();
    // Loads text into doc_, expecting it to parse.
    void Load(const std::u16string& xml);
    HRESULT LoadInto(IXMLDOMDocument* doc, const std::u16string& xml,
                     VARIANT_BOOL* parsed = nullptr);
    // Selects from node (doc_ by default), expecting hr.
    ComPtr<IXMLDOMNode> Select(const std::u16string& xpath, IXMLDOMNode* from = nullptr,
                               HRESULT expected = S_OK);
    ComPtr<IXMLDOMNode> NewElement(const std::u16string& name);

    ComPtr<IXMLDOMDocument> doc_;

private:
    HRESULT com_ = E_FAIL;
};

// While it lives, whatever is written to the process's standard error is
// kept instead.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string Take();

private:
    int saved_;
    int file_;
};

} // namespace domtest

#endif
