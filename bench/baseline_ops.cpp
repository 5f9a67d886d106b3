// The baselines: the same logical work, with the same result (16-bit text
// included), done directly with libxml2.
#include "baseline.h"
#include "held_store.h"
#include "ops.h"
#include "store_files.h"
#include "workload.h"

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace bench {

namespace {

// Relative paths: they are evaluated with an entry as the context node, not from the document.
const char kParmInEntry[] = "./parm[@name=\"UserName\"]";
const char kExtraInEntry[] = "./parm[@name=\"Extra\"]";

// The answered document of each size, parsed once; edits are undone.
struct Answered {
    // Members are initialised in the order they are declared, and this relies on it: doc parses
    // answer, xpath needs doc, and the queries are filled from mid. Moving a declaration can make
    // one of them read a member not yet built.
    explicit Answered(int n)
        : store(StoreText(n)), answer(AnswerText(n)), mid(EntryName(MiddleEntry(n))),
          midUserName("user" + std::to_string(MiddleEntry(n))), doc(ParseXml(answer)),
          xpath(doc.get()), held(ParseXml(store)), entryQuery(Filled(BENCH_ENTRY_QUERY, mid)),
          parmQuery(Filled(BENCH_PARM_QUERY, mid)),
          duplicateQuery(Filled(BENCH_DUPLICATE_QUERY, mid)) {}
    std::string store;
    std::string answer;
    std::string mid;
    std::string midUserName;
    XmlPtr<xmlDoc> doc;
    XPath xpath;
    // The memory store, held parsed as the emulator holds it.
    XmlPtr<xmlDoc> held;
    std::string entryQuery;
    std::string parmQuery;
    std::string duplicateQuery;
    // The document node rather than the root element, so that a path may begin with the root
    // element's name.
    xmlNodePtr Root() const { return reinterpret_cast<xmlNodePtr>(doc.get()); }
};

// Built on first use for a size and kept until the program ends. The benchmarks of that size share
// the object, which is why they have to leave doc and held as they found them.
Answered& AnsweredOf(int n) {
    static std::map<int, std::unique_ptr<Answered>> answered;
    std::unique_ptr<Answered>& entry = answered[n];
    if (!entry)
        entry.reset(new Answered(n));
    return *entry;
}

// Unlinking comes first because xmlFreeNode does not repair the parent's and siblings' pointers.
void Detach(xmlNodePtr node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Differences between a submitted characteristic and the stored one;
// entries are looked for where they are expected first (same order).
int CountDifferences(xmlNodePtr submitted, xmlNodePtr stored) {
    // The comparison runs one way: what the store holds beyond the submission is not counted. With
    // both sides in the same order each child matches the hint at once, so a level costs one pass
    // instead of a search per child.
    int differences = 0;
    xmlNodePtr hint = stored->children;
    for (xmlNodePtr child = submitted->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const bool parm = IsElement(child, "parm");
        const char* key = parm ? "name" : "type";
        const xmlChar* name = AttributeText(child, key);
        // Skips text and other nodes between elements, which could not match.
        while (hint && hint->type != XML_ELEMENT_NODE)
            hint = hint->next;
        // The hint counts only when both the element name and its key attribute agree; otherwise
        // all the stored children are searched.
        xmlNodePtr match = hint && xmlStrEqual(hint->name, child->name) &&
                                   xmlStrEqual(AttributeText(hint, key), name)
                               ? hint
                               : FindChild(stored, reinterpret_cast<const char*>(child->name), key,
                                           reinterpret_cast<const char*>(name));
        // A missing element counts once, whatever it contains, and the hint stays where it was.
        if (!match) {
            ++differences;
            continue;
        }
        // Continues after the match even when it was found by searching, so one misplaced entry
        // does not spoil the hint for those that follow it.
        hint = match->next;
        // Characteristics are compared by their contents, parms by their value. A Password's value
        // is left out because an answer carries asterisks where the store has the real text, which
        // would count as a change.
        if (!parm)
            differences += CountDifferences(child, match);
        else if (!xmlStrEqual(name, X("Password")) &&
                 !xmlStrEqual(AttributeText(child, "value"), AttributeText(match, "value")))
            ++differences;
    }
    return differences;
}

// Applies a submitted document to the store: characteristics matched by
// type (created when missing), parms by name; returns how many values it
// changed or added.
int MergeSubmission(xmlNodePtr storeRoot, xmlNodePtr submittedRoot) {
    int changed = 0;
    // A stack of pairs, each a store element and the submitted element to merge into it, takes the
    // place of recursion.
    std::vector<std::pair<xmlNodePtr, xmlNodePtr>> pending(1, {storeRoot, submittedRoot});
    while (!pending.empty()) {
        const std::pair<xmlNodePtr, xmlNodePtr> level = pending.back();
        pending.pop_back();
        for (xmlNodePtr child = level.second->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const bool parm = IsElement(child, "parm");
            const char* key = parm ? "name" : "type";
            const char* name = reinterpret_cast<const char*>(AttributeText(child, key));
            xmlNodePtr match =
                FindChild(level.first, parm ? "parm" : "characteristic", key, name ? name : "");
            if (!parm) {
                // A new characteristic is linked before it is pushed, so its contents have a
                // parent to be added to. Creating it does not count as a change by itself; the
                // parms put into it do.
                if (!match)
                    match = xmlAddChild(level.first,
                                        NewElement(level.first->doc, "characteristic", key, name));
                pending.push_back({match, child});
                continue;
            }
            const xmlChar* value = AttributeText(child, "value");
            // An equal value is left alone and not counted. If the store has user5 and the
            // submission says changed, the result is 1; merging the same document again gives 0.
            if (!match)
                match = xmlAddChild(level.first, NewElement(level.first->doc, "parm", key, name));
            else if (xmlStrEqual(AttributeText(match, "value"), value))
                continue;
            xmlSetProp(match, X("value"), value ? value : X(""));
            ++changed;
        }
    }
    return changed;
}

// The entry must exist and have a UserName parm, since neither is checked.
void SetUserName(xmlNodePtr entry, const std::string& value) {
    xmlNodePtr parm = FindChild(entry, "parm", "name", "UserName");
    xmlSetProp(parm, X("value"), X(value.c_str()));
}

} // namespace

// The answer built from the store held parsed, as the emulator holds the
// memory store.
void BaselineConstruct(benchmark::State& state, int n) {
    xmlDocPtr held = AnsweredOf(n).held.get();
    // The answer is a temporary freed within the iteration, so the time includes releasing it.
    for (auto _ : state)
        if (!AnswerFromStore(held))
            return state.SkipWithError("no answer");
}

void BaselineQueryAttribute(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    for (auto _ : state) {
        // Selection, conversion to 16-bit text and the free below are all timed, since a caller
        // who wants the value pays for each of them.
        char16_t* value = AttributeUtf16(a.xpath.First(a.Root(), a.parmQuery), "value");
        benchmark::DoNotOptimize(value);
        std::free(value);
    }
}

void BaselineExecuteQuery(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.xpath.First(a.Root(), a.entryQuery));
}

void BaselineUpdateExisting(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    // Two alternating values, so that each iteration writes something different from what is
    // there.
    const std::string values[2] = {"changed", a.midUserName};
    int turn = 0;
    for (auto _ : state) {
        xmlNodePtr entry = a.xpath.First(a.Root(), a.entryQuery);
        xmlNodePtr parm = a.xpath.First(entry, kParmInEntry);
        xmlSetProp(parm, X("value"), X(values[turn].c_str()));
        turn ^= 1;
    }
    // After an odd number of iterations the entry still says "changed", so the original name is
    // written back for the benchmarks that share this document.
    SetUserName(a.xpath.First(a.Root(), a.entryQuery), a.midUserName);
}

void BaselineUpdateMissing(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    for (auto _ : state) {
        xmlNodePtr parm = nullptr;
        TimeOnly(state, [&] {
            xmlNodePtr entry = a.xpath.First(a.Root(), a.entryQuery);
            parm = a.xpath.First(entry, kExtraInEntry);
            // The parm is absent each time because the previous iteration detached it, so this
            // takes the adding path.
            if (!parm)
                parm = xmlAddChild(entry, NewElement(a.doc.get(), "parm", "name", "Extra"));
            xmlSetProp(parm, X("value"), X("1"));
        });
        // Undone outside the timed part, which is why parm is declared outside the lambda.
        Detach(parm);
    }
}

void BaselineDuplicate(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    for (auto _ : state) {
        xmlNodePtr copy = nullptr;
        TimeOnly(state, [&] {
            xmlNodePtr source = a.xpath.First(a.Root(), a.duplicateQuery);
            copy = xmlDocCopyNode(source, a.doc.get(), 1);
            // Renamed before it is linked, so the collection never holds two entries of the same
            // type.
            xmlSetProp(copy, X("type"), X("Copy"));
            xmlAddChild(a.xpath.First(a.Root(), BENCH_COLLECTION_QUERY), copy);
        });
        // Removes the copy untimed, so the next iteration meets a collection of the original size.
        Detach(copy);
    }
}

// Marks in the collection of the given type, created (after the others)
// when the answered document does not hold it.
void DeleteIn(benchmark::State& state, int n, const char* type) {
    Answered& a = AnsweredOf(n);
    // A private parse, because the marks are not taken back and would otherwise pile up in the
    // shared document.
    XmlPtr<xmlDoc> doc = ParseXml(a.answer);
    XPath xpath(doc.get());
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc.get());
    const std::string query =
        std::string("/wap-provisioningdoc/characteristic[@type=\"") + type + "\"]";
    for (auto _ : state) {
        xmlNodePtr collection = xpath.First(root, query);
        // Can be true only in the first iteration; later ones find the collection created there.
        if (!collection)
            collection = xmlAddChild(xmlDocGetRootElement(doc.get()),
                                     NewElement(doc.get(), "characteristic", "type", type));
        xmlAddChild(collection, NewElement(doc.get(), "nocharacteristic", "type", a.mid.c_str()));
    }
}

void BaselineDelete(benchmark::State& state, int n) {
    DeleteIn(state, n, "CM_GPRSEntries");
}

void BaselineDeleteProxy(benchmark::State& state, int n) {
    DeleteIn(state, n, "CM_ProxyEntries");
}

// Handing over the document: each of its values is compared with the store
// held parsed; nothing differs, so nothing changes.
void BaselineSendUnchanged(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    // Both documents are only read here, so there is nothing to restore.
    xmlNodePtr submitted = xmlDocGetRootElement(a.doc.get());
    for (auto _ : state)
        if (CountDifferences(submitted, xmlDocGetRootElement(a.held.get())) != 0)
            return state.SkipWithError("the unchanged document differs from the store");
}

void BaselineExchangeQueryMemory(benchmark::State& state, int n) {
    // With the store already parsed in memory, no lock or file is involved, and the exchange comes
    // down to building the answer.
    BaselineConstruct(state, n);
}

void BaselineExchangeQueryFile(benchmark::State& state, int n) {
    StoreFile file(n);
    // Lives across the iterations, so the parse is kept and an unchanged file costs a lock, a stat
    // and the answer. Close gives up the lock but not the document.
    HeldStore store(file.path());
    for (auto _ : state) {
        if (!store.Open(false) || !AnswerFromStore(store.doc()))
            return state.SkipWithError("no answer");
        store.Close();
    }
}

void BaselineExchangeQueryChangedFile(benchmark::State& state, int n) {
    StoreFile file(n);
    HeldStore store(file.path());
    for (auto _ : state) {
        if (!MarkChanged(file.path()))
            return state.SkipWithError("cannot touch the store");
        // Carried out of the lambda, which cannot itself end the benchmark. Marking the file stays
        // outside the timed part; opening, answering and closing are inside it.
        bool answered = false;
        TimeOnly(state, [&] {
            answered = store.Open(false) && AnswerFromStore(store.doc());
            store.Close();
        });
        if (!answered)
            return state.SkipWithError("no answer");
    }
}

// Submissions that set the middle entry's UserName to another value and
// back, as parsed documents (the emulator is handed a DOM).
struct Submissions {
    explicit Submissions(int n)
        : docs{ParseXml(OneChangeSubmission(n, "changed")),
               ParseXml(OneChangeSubmission(n, "user" + std::to_string(MiddleEntry(n))))} {}
    // The turn starts at 1 and is flipped before use, so the first call gives docs[0], "changed",
    // and the next docs[1], the original name. Beginning with the original would change nothing
    // and fail the callers' test for exactly one change.
    xmlNodePtr Next() { return xmlDocGetRootElement(docs[(turn ^= 1)].get()); }
    XmlPtr<xmlDoc> docs[2];
    int turn = 1;
};

void BaselineExchangeSubmitMemory(benchmark::State& state, int n) {
    // Merging edits the store, so this uses its own parse and leaves the shared held one alone.
    XmlPtr<xmlDoc> store = ParseXml(AnsweredOf(n).store);
    Submissions submissions(n);
    for (auto _ : state)
        if (MergeSubmission(xmlDocGetRootElement(store.get()), submissions.Next()) != 1)
            return state.SkipWithError("the submission changed nothing");
}

void BaselineExchangeSubmitFile(benchmark::State& state, int n) {
    StoreFile file(n);
    HeldStore store(file.path());
    Submissions submissions(n);
    for (auto _ : state) {
        // The order matters: the exclusive lock is taken before the merge and kept until the
        // commit is done, so no other holder of the lock sees or overwrites a half-finished
        // exchange.
        if (!store.Open(true) ||
            MergeSubmission(xmlDocGetRootElement(store.doc()), submissions.Next()) != 1 ||
            !store.Commit())
            return state.SkipWithError("the submission failed");
        store.Close();
    }
}

} // namespace bench
