// The benchmark workload: a device whose "CM_GPRSEntries" holds n entries,
// each with five parms and a "DevSpecificCellular" characteristic of six.
#ifndef CMUTILS_BENCH_WORKLOAD_H
#define CMUTILS_BENCH_WORKLOAD_H

#include <string>

namespace bench {

// "Entry 00042": fixed width, so every size keeps the same text per entry.
std::string EntryName(int index);
// The entry the reads and edits aim at.
inline int MiddleEntry(int n) {
    return n / 2;
}

// The settings store (indented, as a person would seed it).
std::string StoreText(int n);
// What the configuration manager answers to the recursive query of
// "CM_GPRSEntries": the same settings, unindented, the password masked.
std::string AnswerText(int n);

// The query request the library sends for "CM_GPRSEntries".
extern const char kQueryRequest[];

// A submission that sets the middle entry's UserName to value.
std::string OneChangeSubmission(int n, const std::string& value);

// UTF-8 to 16-bit text and back, for text the benchmarks compare.
std::u16string Utf16(const std::string& utf8);
std::string Utf8(const std::u16string& text);

} // namespace bench

#endif
