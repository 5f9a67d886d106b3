/*
 * Translates between short collection words and characteristic types by searching one small table.
 * Both directions return an unknown word unchanged, so the result alone does not tell whether it
 * was known. The table's order is also the order of the lists built from it.
 */
#include "collections.h"

#include "help_columns.h"

namespace cmquery {

const Collection kCollections[] = {
    {"gprs", "CM_GPRSEntries"},  {"proxy", "CM_ProxyEntries"}, {"ppp", "CM_PPPEntries"},
    {"mappings", "CM_Mappings"}, {"networks", "CM_Networks"},
};
const size_t kCollectionCount = sizeof kCollections / sizeof kCollections[0];

std::string CollectionType(const std::string& word) {
    for (const Collection& c : kCollections)
        if (word == c.shortName)
            return c.type;
    return word;
}

std::vector<std::string> CollectionTypes() {
    std::vector<std::string> types;
    for (const Collection& c : kCollections)
        types.push_back(c.type);
    return types;
}

std::string CollectionWord(const std::string& type) {
    for (const Collection& c : kCollections)
        if (type == c.type)
            return c.shortName;
    return type;
}

std::string CollectionWords() {
    std::string words;
    for (const Collection& c : kCollections)
        AddWord(&words, ", ", c.shortName);
    return words;
}

// Pads each name to ten columns: "gprs" gets six spaces, "mappings" two. A name longer than ten
// would make the unsigned count wrap around.
std::string CollectionNamesHelp() {
    std::string help;
    for (const Collection& c : kCollections)
        help += std::string("  ") + c.shortName +
                std::string(10 - std::string(c.shortName).size(), ' ') + c.type + "\n";
    return help;
}

} // namespace cmquery
