// The connection manager's collections by their short names.
#ifndef CMQUERY_COLLECTIONS_H
#define CMQUERY_COLLECTIONS_H

#include <cstddef>
#include <string>
#include <vector>

namespace cmquery {

struct Collection {
    const char* shortName;
    const char* type;
};

extern const Collection kCollections[];
extern const size_t kCollectionCount;

// "gprs" gives "CM_GPRSEntries" and so on; any other word is a
// characteristic type as typed.
std::string CollectionType(const std::string& word);

// The types of the collections every device has, in a fixed order.
std::vector<std::string> CollectionTypes();

// The short name of a collection's type; any other type as it is.
std::string CollectionWord(const std::string& type);

// "gprs, proxy, ppp, mappings, networks".
std::string CollectionWords();

// The short names and their types, for the usage text.
std::string CollectionNamesHelp();

} // namespace cmquery

#endif
