// apply: a provisioning document submitted as it stands.
#include "commands.h"
#include "document_input.h"
#include "dom_editing.h"
#include "escape.h"
#include "failure.h"
#include "lookup.h"
#include "outline_json.h"
#include "xml_outline.h"

#include <devplatform/control.h>

#include <algorithm>
#include <new>

namespace cmquery {

namespace {

// An element named by the positions among its parent's child elements,
// from the root down.
using Place = std::vector<size_t>;

bool IsQuery(const std::string& name) {
    return name == "characteristic-query" || name == "parm-query";
}

// Every query of the document, in document order. The device answers each
// in its place.
std::vector<Place> QueryPlaces(IXMLDOMNode* root) {
    std::vector<Place> places;
    Place place;
    WalkElements(root, [&](const Element& element, size_t depth, size_t index) {
        place.resize(depth);
        place.push_back(index);
        if (!IsQuery(element.name))
            return true;
        places.push_back(place);
        return false;
    });
    return places;
}

bool StartsWith(const Place& place, const Place& prefix) {
    return prefix.size() <= place.size() && std::equal(prefix.begin(), prefix.end(), place.begin());
}

// The answers with the elements above them: a document of its own. One
// walk, in document order, into the elements above the next query only.
XmlOutline Answers(IXMLDOMNode* root, const std::vector<Place>& places) {
    XmlOutline outline{{0, NodeName(root), Attributes(root)}};
    size_t next = 0;
    Place place;
    WalkElements(root, [&](const Element& element, size_t depth, size_t index) {
        place.resize(depth);
        place.push_back(index);
        if (next == places.size() || !StartsWith(places[next], place))
            return false;
        if (place.size() < places[next].size()) {
            outline.push_back({depth + 1, element.name, Attributes(element.node.get())});
            return true;
        }
        AppendSubtree(element.node.get(), depth + 1, KeepAll, &outline);
        ++next;
        return false;
    });
    if (next != places.size())
        throw ToolError("the device's answer lost the place of a query");
    return outline;
}

} // namespace

int RunApply(Session& session, const Invocation& inv, std::ostream& out) {
    const std::u16string text = ReadDocumentInput(inv.operands[0]);
    // Any collection will do: the document replaces its answer.
    std::unique_ptr<CMQuery> query = session.Open("CM_GPRSEntries");
    ComPtr<IXMLDOMDocument> document = WorkingDocument(*query);
    if (!LoadDocument(document.get(), text))
        throw ToolError((inv.operands[0] == "-" ? "the standard input" : Escaped(inv.operands[0])) +
                        " is not well-formed XML");
    ComPtr<IXMLDOMElement> root;
    CheckDom(document->get_documentElement(root.out()), "reading",
             "IXMLDOMDocument::get_documentElement");
    const std::vector<Place> places = QueryPlaces(root.get());
    session.Submit(*query);
    auto report = [&] {
        const XmlOutline answers = places.empty() ? XmlOutline() : Answers(root.get(), places);
        if (session.form() == Form::Json) {
            session.ReportChanges(out, {{"answers", OutlineJson(answers)}});
            return;
        }
        session.ReportChanges(out);
        if (!places.empty())
            out << IndentedXml(answers);
    };
    // The answers are all that a document of queries alone gives; once a
    // change is committed, failing to print them is no failed run. (When
    // memory is too short to tell, a change is taken to be committed.)
    bool committed = !devplatform::DryRunInEffect();
    try {
        committed = committed && !devplatform::LastChangeSet().empty();
    } catch (const std::bad_alloc&) {
    }
    if (committed)
        session.AfterCommit(report);
    else
        report();
    return 0;
}

} // namespace cmquery
