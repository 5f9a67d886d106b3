#include "store_text.h"

#include "xml_reading.h"

#include "../xmldom/quiet_errors.h"
#include "../xmldom/xml_memory.h"

#include <devplatform/errors.h>

#include <libxml/parser.h>

#include <cstdint>
#include <memory>

namespace devplatform {
namespace cfgmgr {

namespace {

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

HRESULT ParseError(xmlParserCtxtPtr ctxt, std::string* why) {
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    if (error && error->code == XML_ERR_NO_MEMORY)
        return E_OUTOFMEMORY;
    *why = "it is not well-formed XML";
    if (error) {
        *why += " (line " + std::to_string(error->line);
        if (error->message) {
            std::string message(error->message);
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            *why += ": " + message;
        }
        *why += ")";
    }
    return CFGMGR_E_BAD_XML;
}

HRESULT ReadTopLevel(xmlNodePtr root, SettingsList* settings, std::string* why) {
    for (xmlNodePtr child = root->children; child; child = child->next) {
        if (IsIgnorable(child))
            continue;
        if (!IsElement(child, "characteristic")) {
            *why = "it holds something other than a characteristic at the top level";
            return CFGMGR_E_BAD_XML;
        }
        Setting setting;
        HRESULT hr = ReadCharacteristic(child, Vocabulary::Store, &setting, why);
        if (FAILED(hr))
            return hr;
        settings->push_back(std::move(setting));
    }
    return S_OK;
}

void AppendEscaped(std::string* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&':
            *out += "&amp;";
            break;
        case '<':
            *out += "&lt;";
            break;
        case '>':
            *out += "&gt;";
            break;
        case '"':
            *out += "&quot;";
            break;
        // Written as references: attribute normalisation would turn them into spaces.
        case '\t':
            *out += "&#9;";
            break;
        case '\n':
            *out += "&#10;";
            break;
        case '\r':
            *out += "&#13;";
            break;
        default:
            *out += c;
        }
    }
}

void AppendSetting(std::string* out, const Setting& setting, size_t depth) {
    out->append(2 * depth, ' ');
    if (setting.kind == Setting::Kind::Parm) {
        *out += "<parm name=\"";
        AppendEscaped(out, setting.key);
        *out += "\"";
        if (setting.hasValue) {
            *out += " value=\"";
            AppendEscaped(out, setting.value);
            *out += "\"";
        }
        *out += "/>\n";
        return;
    }
    *out += "<characteristic type=\"";
    AppendEscaped(out, setting.key);
    if (setting.children.empty()) {
        *out += "\"/>\n";
        return;
    }
    *out += "\">\n";
    for (const Setting& child : setting.children)
        AppendSetting(out, child, depth + 1);
    out->append(2 * depth, ' ');
    *out += "</characteristic>\n";
}

} // namespace

HRESULT ParseStoreText(const std::string& text, SettingsList* settings, std::string* why) {
    settings->clear();
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        *why = "it is too large";
        return CFGMGR_E_BAD_XML;
    }
    // libxml2 carries on past some failed allocations; those are no corruption.
    dom::AllocWatch watch;
    dom::QuietErrors quiet;
    std::unique_ptr<xmlParserCtxt, ParserContextFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return E_OUTOFMEMORY;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
        ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT));
    if (watch.Failed())
        return E_OUTOFMEMORY;
    if (!doc || !ctxt->wellFormed)
        return ParseError(ctxt.get(), why);
    if (doc->intSubset) {
        *why = "it holds a document type declaration";
        return CFGMGR_E_BAD_XML;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root || !IsElement(root, "wap-provisioningdoc")) {
        *why = "its root element is not wap-provisioningdoc";
        return CFGMGR_E_BAD_XML;
    }
    HRESULT hr = ReadTopLevel(root, settings, why);
    if (SUCCEEDED(hr) && watch.Failed())
        hr = E_OUTOFMEMORY;
    if (FAILED(hr))
        settings->clear();
    return hr;
}

std::string FormatStoreText(const SettingsList& settings) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wap-provisioningdoc>\n";
    for (const Setting& setting : settings)
        AppendSetting(&out, setting, 1);
    out += "</wap-provisioningdoc>\n";
    return out;
}

} // namespace cfgmgr
} // namespace devplatform
