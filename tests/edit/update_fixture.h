// The document the update suites edit: entries whose parameters cover
// changes in place, additions, duplicates, nesting and quoted names.
#ifndef TESTS_EDIT_UPDATE_FIXTURE_H
#define TESTS_EDIT_UPDATE_FIXTURE_H

#include "edit_support.h"

#include <string>

extern const char16_t kEntries[];
// The end of the "Home" and "Quotes" entries, where additions go.
extern const std::u16string kHomeEnd;
extern const std::u16string kQuotesEnd;
// Selects an entry by name: one placeholder.
extern const char16_t kEntryTemplate[];

// kEntries with one parm appended to "Home".
std::u16string WithHomeParm(const std::u16string& parm);

// A query object whose working document holds kEntries.
class EntriesQuery {
public:
    EntriesQuery();
    CMQuery query;
    std::string DocumentXml() const { return NodeXml(query.m_pUtil->m_pDocNode); }
    void Reload() { LoadDocument(query.m_pUtil->m_pDoc, kEntries); }
};

#endif
