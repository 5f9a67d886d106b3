#include "submission.h"

#include "xml_reading.h"

#include <devplatform/errors.h>

#include <algorithm>

namespace devplatform {
namespace cfgmgr {

namespace {

HRESULT Refuse(std::string* why, const std::string& reason) {
    *why = reason;
    return CFGMGR_E_BAD_XML;
}

HRESULT FindRoot(xmlNodePtr node, xmlNodePtr* root, std::string* why) {
    *root = node;
    if (node->type == XML_DOCUMENT_NODE) {
        *root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
        if (!*root)
            return Refuse(why, "the document is empty");
    }
    if (!IsElement(*root, "wap-provisioningdoc"))
        return Refuse(why, "the document's root is not wap-provisioningdoc");
    return S_OK;
}

HRESULT ReadQuery(xmlNodePtr element, Operation* op, std::string* why) {
    op->kind = Operation::Kind::Query;
    op->queryElement = element;
    bool present = false;
    HRESULT hr = ReadAttribute(element, "type", &op->queryType, &present);
    if (FAILED(hr))
        return hr;
    if (!present)
        return Refuse(why, "a characteristic-query without \"type\"");
    std::string recursive;
    hr = ReadAttribute(element, "recursive", &recursive, &present);
    if (FAILED(hr))
        return hr;
    if (present && recursive != "true" && recursive != "false")
        return Refuse(why, "characteristic-query \"" + op->queryType + "\" has recursive=\"" +
                               recursive + "\" (expected \"true\" or \"false\")");
    op->recursive = !present || recursive == "true";
    for (xmlNodePtr child = element->children; child; child = child->next)
        if (!IsIgnorable(child))
            return Refuse(why, "characteristic-query \"" + op->queryType + "\" has content");
    return S_OK;
}

} // namespace

HRESULT ReadSubmission(xmlNodePtr node, std::vector<Operation>* operations, std::string* why) {
    operations->clear();
    xmlNodePtr root = nullptr;
    HRESULT hr = FindRoot(node, &root, why);
    for (xmlNodePtr child = SUCCEEDED(hr) ? root->children : nullptr; child && SUCCEEDED(hr);
         child = child->next) {
        if (IsIgnorable(child))
            continue;
        Operation op;
        if (IsElement(child, "characteristic-query"))
            hr = ReadQuery(child, &op, why);
        else if (IsElement(child, "characteristic"))
            hr = ReadCharacteristic(child, Vocabulary::Submission, &op.change, why);
        else if (child->type == XML_ELEMENT_NODE)
            hr =
                Refuse(why, "element \"" + std::string(reinterpret_cast<const char*>(child->name)) +
                                "\" is not allowed in wap-provisioningdoc");
        else
            hr = Refuse(why, "wap-provisioningdoc holds text");
        if (SUCCEEDED(hr))
            operations->push_back(std::move(op));
    }
    if (FAILED(hr))
        operations->clear();
    return hr;
}

bool HasChanges(const std::vector<Operation>& operations) {
    return std::any_of(operations.begin(), operations.end(),
                       [](const Operation& op) { return op.kind == Operation::Kind::Change; });
}

} // namespace cfgmgr
} // namespace devplatform
