#include "xml_reading.h"

#include <devplatform/errors.h>

#include <cstring>

namespace devplatform {
namespace cfgmgr {

namespace {

const char* NameOf(xmlNodePtr node) {
    return reinterpret_cast<const char*>(node->name);
}

HRESULT Refuse(std::string* why, const std::string& reason) {
    *why = reason;
    return CFGMGR_E_BAD_XML;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

HRESULT ReadKeyed(xmlNodePtr element, const char* attribute, const std::string& where,
                  std::string* key, std::string* why) {
    bool present = false;
    HRESULT hr = ReadAttribute(element, attribute, key, &present);
    if (FAILED(hr))
        return hr;
    if (!present)
        return Refuse(why, std::string("a ") + NameOf(element) + " without \"" + attribute +
                               "\" in " + where);
    return S_OK;
}

HRESULT ReadParm(xmlNodePtr element, const std::string& where, Setting* out, std::string* why) {
    out->kind = Setting::Kind::Parm;
    HRESULT hr = ReadKeyed(element, "name", where, &out->key, why);
    if (FAILED(hr))
        return hr;
    hr = ReadAttribute(element, "value", &out->value, &out->hasValue);
    if (FAILED(hr))
        return hr;
    for (xmlNodePtr child = element->children; child; child = child->next)
        if (!IsIgnorable(child))
            return Refuse(why, "parm " + Quoted(out->key) + " in " + where + " has content");
    return S_OK;
}

} // namespace

HRESULT ReadAttribute(xmlNodePtr element, const char* name, std::string* value, bool* present) {
    *present = false;
    value->clear();
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (attr->ns || std::strcmp(reinterpret_cast<const char*>(attr->name), name) != 0)
            continue;
        *present = true;
        xmlNodePtr text = attr->children;
        if (!text)
            return S_OK;
        if (text->type == XML_TEXT_NODE && !text->next) {
            value->assign(reinterpret_cast<const char*>(text->content));
            return S_OK;
        }
        xmlChar* joined = xmlNodeListGetString(element->doc, text, 1);
        if (!joined)
            return E_OUTOFMEMORY;
        value->assign(reinterpret_cast<const char*>(joined));
        xmlFree(joined);
        return S_OK;
    }
    return S_OK;
}

bool IsIgnorable(xmlNodePtr node) {
    switch (node->type) {
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    case XML_TEXT_NODE:
        return xmlIsBlankNode(node) != 0;
    default:
        return false;
    }
}

bool IsElement(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(NameOf(node), name) == 0;
}

HRESULT ReadCharacteristic(xmlNodePtr element, Vocabulary vocabulary, Setting* out,
                           std::string* why) {
    const bool isMark = IsElement(element, "nocharacteristic");
    out->kind = isMark ? Setting::Kind::NoCharacteristic : Setting::Kind::Characteristic;
    std::string parentName;
    if (element->parent && element->parent->type == XML_ELEMENT_NODE) {
        bool present = false;
        HRESULT hr = ReadAttribute(element->parent, "type", &parentName, &present);
        if (FAILED(hr))
            return hr;
        parentName = present ? "characteristic " + Quoted(parentName) : NameOf(element->parent);
    }
    HRESULT hr = ReadKeyed(element, "type", parentName, &out->key, why);
    if (FAILED(hr))
        return hr;
    const std::string where = std::string(NameOf(element)) + " " + Quoted(out->key);
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (IsIgnorable(child))
            continue;
        if (isMark)
            return Refuse(why, where + " has content");
        Setting setting;
        if (IsElement(child, "parm"))
            hr = ReadParm(child, where, &setting, why);
        else if (IsElement(child, "characteristic") ||
                 (vocabulary == Vocabulary::Submission && IsElement(child, "nocharacteristic")))
            hr = ReadCharacteristic(child, vocabulary, &setting, why);
        else if (child->type == XML_ELEMENT_NODE)
            hr = Refuse(why, "element " + Quoted(NameOf(child)) + " is not allowed in " + where);
        else
            hr = Refuse(why, where + " holds text");
        if (FAILED(hr))
            return hr;
        out->children.push_back(std::move(setting));
    }
    return S_OK;
}

} // namespace cfgmgr
} // namespace devplatform
