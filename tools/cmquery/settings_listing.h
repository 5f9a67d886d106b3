// The entries of a collection and the parameters of an entry, read from
// the working document.
#ifndef CMQUERY_SETTINGS_LISTING_H
#define CMQUERY_SETTINGS_LISTING_H

#include "output.h"

#include <devplatform/xmldom.h>

#include <string>
#include <vector>

namespace cmquery {

// The names of the characteristics right under the collection.
std::vector<std::string> EntryNames(IXMLDOMNode* collection);

// Each entry with its parameters.
std::vector<Section> EntrySections(IXMLDOMNode* collection);

// Every "parm" under the characteristic in document order, nested ones as
// dotted paths (DevSpecificCellular.GPRSInfoAccessPointName) that `get`
// reads back as that very parm; secrets masked.
std::vector<Row> Parameters(IXMLDOMNode* characteristic);

} // namespace cmquery

#endif
