// Submissions built through the DOM that CMQuery hands out, as a caller
// builds them: characteristics nested deep, long names and values, parms of
// any name, and whole documents with entities loaded in place of the working
// document. Whatever the configuration manager commits, the store can read
// back; whatever it refuses leaves the store as it was.
#include "fuzz_input.h"
#include "fuzz_platform.h"

#include <jxconnmgrutils.h>
#include <simcfgutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kMostSteps = 12;
// Beyond the store's limits on either side, without taking a fuzzer's
// memory for a single input.
const uint32_t kMostNesting = 400;
const uint32_t kLongestText = 3 * 65535 + 2;

std::string Settings() {
    std::string xml;
    if (devplatform::ReadStoreXml(&xml) != S_OK) {
        std::fprintf(stderr, "fuzz: the store cannot be read: %s\n",
                     devplatform::LastCfgError().c_str());
        std::abort();
    }
    return xml;
}

BSTR Bstr(const std::u16string& text) {
    return SysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
}

// A new element of the document appended to parent; null when the DOM
// refuses it. The caller releases it.
IXMLDOMElement* AppendElement(IXMLDOMDocument* doc, IXMLDOMNode* parent,
                              const std::u16string& name) {
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    BSTR bstr = Bstr(name);
    IXMLDOMNode* node = nullptr;
    HRESULT hr = doc->createNode(type, bstr, nullptr, &node);
    SysFreeString(bstr);
    IXMLDOMElement* element = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(parent->appendChild(node, nullptr)))
        node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
    ReleaseInterface(&node);
    return element;
}

void SetAttribute(IXMLDOMElement* element, const std::u16string& name,
                  const std::u16string& value) {
    BSTR bstrName = Bstr(name);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = Bstr(value);
    element->setAttribute(bstrName, text);
    VariantClear(&text);
    SysFreeString(bstrName);
}

// A text of a length near the store's limit, or any length up to past it.
std::u16string LongText(FuzzInput& in) {
    const uint32_t pick = in.Word();
    const uint32_t length = pick % 4 < 3 ? kLongestText - 2 + pick % 4 - 1 : pick % kLongestText;
    return std::u16string(length, static_cast<char16_t>(u'a' + in.Byte() % 26));
}

// A document whose parm value refers to an internal entity many times.
std::u16string EntityDocument(FuzzInput& in) {
    const uint32_t references = in.Word() % 50000;
    std::u16string text = u"<!DOCTYPE wap-provisioningdoc [<!ENTITY e \"" +
                          std::u16string(1 + in.Byte(), u'e') +
                          u"\">]><wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                          u"<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"";
    for (uint32_t i = 0; i < references; ++i)
        text += u"&e;";
    return text + u"\"/></characteristic></characteristic></wap-provisioningdoc>";
}

class Builder {
public:
    Builder(CMQuery& query, IXMLDOMNode* collection, IXMLDOMDocument* doc)
        : query_(query), doc_(doc), at_(collection) {
        at_->AddRef();
    }
    ~Builder() { ReleaseInterface(&at_); }

    void Step(FuzzInput& in) {
        switch (in.Byte() % 6) {
        case 0:
            return Nest(in.Word() % kMostNesting);
        case 1: {
            IXMLDOMElement* parm = AppendElement(doc_, at_, u"parm");
            if (parm) {
                SetAttribute(parm, in.Text(), in.Text());
                SetAttribute(parm, u"name", in.Byte() & 1 ? LongText(in) : in.Text());
            }
            ReleaseInterface(&parm);
            return;
        }
        case 2: {
            IXMLDOMElement* element = AppendElement(doc_, at_, in.Text());
            if (element)
                SetAttribute(element, in.Text(), in.Byte() & 1 ? LongText(in) : in.Text());
            ReleaseInterface(&element);
            return;
        }
        case 3: {
            const std::u16string value = LongText(in);
            query_.UpdateParamValue(WTEXT("/wap-provisioningdoc/characteristic/characteristic"),
                                    std::list<const WCHAR*>(), WTEXT("UserName"),
                                    reinterpret_cast<const WCHAR*>(value.c_str()));
            return;
        }
        case 4:
            fuzz::Load(doc_, EntityDocument(in));
            return;
        default:
            return Send();
        }
    }

    void Send() {
        const std::string before = Settings();
        const LONG hr = query_.SendConfigDocument();
        const std::string after = Settings();
        if (FAILED(hr) && after != before) {
            std::fprintf(stderr, "fuzz: a refused submission changed the store\n");
            std::abort();
        }
    }

private:
    void Nest(uint32_t depth) {
        IXMLDOMNode* at = at_;
        at->AddRef();
        for (uint32_t level = 0; level < depth; ++level) {
            IXMLDOMElement* group = AppendElement(doc_, at, u"characteristic");
            ReleaseInterface(&at);
            if (!group)
                return;
            SetAttribute(group, u"type", u"L" + std::u16string(1, u'A' + level % 26));
            at = group;
        }
        ReleaseInterface(&at_);
        at_ = at;
    }

    CMQuery& query_;
    IXMLDOMDocument* doc_;
    IXMLDOMNode* at_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUpPlatform();
    fuzz::LeakGuard guard;
    FuzzInput in(data, size);
    // Released on every path: a step may throw, as after a document the DOM
    // refused to load.
    IXMLDOMNode* collection = nullptr;
    IXMLDOMDocument* doc = nullptr;
    try {
        CMQuery query(WTEXT("CM_GPRSEntries"));
        LONG hr = S_OK;
        collection = query.ExecuteXPathQuery(WTEXT("/wap-provisioningdoc/characteristic"),
                                             std::list<const WCHAR*>(), &hr);
        if (FAILED(collection->get_ownerDocument(&doc)))
            std::abort();
        Builder builder(query, collection, doc);
        for (int step = 0; step < kMostSteps && !in.Empty(); ++step)
            builder.Step(in);
        builder.Send();
    } catch (const CSimpleExcept&) {
    }
    ReleaseInterface(&doc);
    ReleaseInterface(&collection);
    return 0;
}
