#include "outline_json.h"

#include "json.h"

namespace cmquery {

namespace {

// One element whose end has not been met yet.
struct Open {
    size_t depth;
    bool kept; // a characteristic (or the root): its parts go into the JSON
    std::string type;
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::string> characteristics;
};

std::string AttributeValue(const OutlineElement& element, const char* name) {
    for (const Attribute& a : element.attributes)
        if (a.name == name)
            return a.value;
    return std::string();
}

// Ends the innermost open element, handing its JSON to the one above.
void Close(std::vector<Open>* open) {
    Open done = std::move(open->back());
    open->pop_back();
    if (!done.kept || open->empty())
        return;
    open->back().characteristics.push_back(
        JsonObject({{"type", JsonString(done.type)},
                    {"parameters", JsonObject(done.parameters)},
                    {"characteristics", JsonArray(done.characteristics)}}));
}

} // namespace

std::string OutlineJson(const XmlOutline& outline) {
    std::vector<Open> open;
    open.push_back(Open{0, true, std::string(), {}, {}});
    for (size_t i = 1; i < outline.size(); ++i) {
        const OutlineElement& element = outline[i];
        while (open.size() > 1 && open.back().depth >= element.depth)
            Close(&open);
        const bool inKept = open.back().kept;
        if (inKept && element.name == "parm")
            open.back().parameters.emplace_back(AttributeValue(element, "name"),
                                                JsonString(AttributeValue(element, "value")));
        const bool kept = inKept && element.name == "characteristic";
        open.push_back(Open{element.depth, kept, AttributeValue(element, "type"), {}, {}});
    }
    while (open.size() > 1)
        Close(&open);
    return JsonArray(open.back().characteristics);
}

} // namespace cmquery
