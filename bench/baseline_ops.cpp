// The baselines: the same logical work, with the same result (16-bit text
// included), done directly with libxml2.
#include "baseline.h"
#include "baseline_exchange.h"
#include "held_store.h"
#include "ops.h"
#include "store_files.h"
#include "workload.h"

#include <cstdlib>
#include <map>

namespace bench {

namespace {

// Both expressions are relative, so First must be given the entry, not the document, as context.
const char kParmInEntry[] = "./parm[@name=\"UserName\"]";
const char kExtraInEntry[] = "./parm[@name=\"Extra\"]";

// The answered document of each size, parsed once; edits are undone.
struct Answered {
    explicit Answered(int n)
        : store(StoreText(n)), answer(AnswerText(n)), mid(EntryName(MiddleEntry(n))),
          midUserName("user" + std::to_string(MiddleEntry(n))), doc(ParseXml(answer)),
          xpath(doc.get()), held(ParseXml(store)), entryQuery(Filled(BENCH_ENTRY_QUERY, mid)),
          parmQuery(Filled(BENCH_PARM_QUERY, mid)),
          duplicateQuery(Filled(BENCH_DUPLICATE_QUERY, mid)) {}
    // Members are initialized in the order declared here: doc parses answer, xpath needs doc, held
    // parses store and the queries are filled from mid, so each has to stay below what it uses.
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
    // An xmlDoc begins with the same fields as an xmlNode, so libxml2 accepts the document itself
    // as a context node.
    xmlNodePtr Root() const { return reinterpret_cast<xmlNodePtr>(doc.get()); }
};

Answered& AnsweredOf(int n) {
    // Benchmarks of the same size share one entry, so whatever one of them edits in doc it has to
    // put back. Callers fetch the entry before their loop, which keeps the parsing out of the
    // iterations.
    static std::map<int, std::unique_ptr<Answered>> answered;
    std::unique_ptr<Answered>& entry = answered[n];
    if (!entry)
        entry.reset(new Answered(n));
    return *entry;
}

void Detach(xmlNodePtr node) {
    // Freeing does not unlink, so without this the parent and siblings would keep pointers to
    // freed memory.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

void SetUserName(xmlNodePtr entry, const std::string& value) {
    xmlNodePtr parm = FindChild(entry, "parm", "name", "UserName");
    xmlSetProp(parm, X("value"), X(value.c_str()));
}

} // namespace

// The answer built from the store held parsed, as the emulator holds the
// memory store.
void BaselineConstruct(benchmark::State& state, int n) {
    xmlDocPtr held = AnsweredOf(n).held.get();
    // The answer is a temporary destroyed within the condition, so each iteration covers parsing
    // the request, copying, masking and freeing the result.
    for (auto _ : state)
        if (!AnswerFromStore(held))
            return state.SkipWithError("no answer");
}

void BaselineQueryAttribute(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    for (auto _ : state) {
        char16_t* value = AttributeUtf16(a.xpath.First(a.Root(), a.parmQuery), "value");
        benchmark::DoNotOptimize(value);
        // The caller owns the converted text, so freeing it is part of each iteration.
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
    // Turns alternate between the two values, so an iteration writes a value other than the one
    // the previous iteration left.
    const std::string values[2] = {"changed", a.midUserName};
    int turn = 0;
    for (auto _ : state) {
        xmlNodePtr entry = a.xpath.First(a.Root(), a.entryQuery);
        xmlNodePtr parm = a.xpath.First(entry, kParmInEntry);
        xmlSetProp(parm, X("value"), X(values[turn].c_str()));
        turn ^= 1;
    }
    // An odd number of iterations ends on "changed": three write "changed", the user name, then
    // "changed". The shared document must get its user name back, or BaselineSendUnchanged would
    // find a difference.
    SetUserName(a.xpath.First(a.Root(), a.entryQuery), a.midUserName);
}

void BaselineUpdateMissing(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    for (auto _ : state) {
        xmlNodePtr parm = nullptr;
        TimeOnly(state, [&] {
            xmlNodePtr entry = a.xpath.First(a.Root(), a.entryQuery);
            parm = a.xpath.First(entry, kExtraInEntry);
            if (!parm)
                parm = xmlAddChild(entry, NewElement(a.doc.get(), "parm", "name", "Extra"));
            xmlSetProp(parm, X("value"), X("1"));
        });
        // Removing the parm makes the next iteration miss it again and take the path that adds it;
        // it also leaves the shared document as it was.
        Detach(parm);
    }
}

void BaselineDuplicate(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    for (auto _ : state) {
        xmlNodePtr copy = nullptr;
        TimeOnly(state, [&] {
            xmlNodePtr source = a.xpath.First(a.Root(), a.duplicateQuery);
            // The copy is deep and belongs to the same document, but has no parent until
            // xmlAddChild links it, so it can be given its new type first.
            copy = xmlDocCopyNode(source, a.doc.get(), 1);
            xmlSetProp(copy, X("type"), X("Copy"));
            xmlAddChild(a.xpath.First(a.Root(), BENCH_COLLECTION_QUERY), copy);
        });
        // Otherwise the collection would grow by one entry per iteration and the shared document
        // would keep the copies.
        Detach(copy);
    }
}

// Marks in the collection of the given type, created (after the others)
// when the answered document does not hold it.
void DeleteIn(benchmark::State& state, int n, const char* type) {
    Answered& a = AnsweredOf(n);
    // The marks are not taken out again, so they go into a document of this run's own and the
    // shared one stays as it is.
    XmlPtr<xmlDoc> doc = ParseXml(a.answer);
    XPath xpath(doc.get());
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc.get());
    const std::string query =
        std::string("/wap-provisioningdoc/characteristic[@type=\"") + type + "\"]";
    for (auto _ : state) {
        // Looked up in each iteration, as part of the work. A missing collection is created in the
        // first iteration only; later ones find it and append one more mark.
        xmlNodePtr collection = xpath.First(root, query);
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

// Handing over the document: it is checked and each of its values compared
// with the store held parsed; nothing differs, so nothing changes.
void BaselineSendUnchanged(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    xmlNodePtr submitted = xmlDocGetRootElement(a.doc.get());
    BaselineExchange exchange;
    // The merge skips a password of asterisks, so a masked one in the submitted document does not
    // count as a change. Since no edit is made, the shared held store can be used directly.
    for (auto _ : state)
        if (!exchange.Submit(xmlDocGetRootElement(a.held.get()), submitted) ||
            !exchange.changes().empty())
            return state.SkipWithError("the unchanged document changed the store");
}

void BaselineExchangeQueryMemory(benchmark::State& state, int n) {
    BaselineConstruct(state, n);
}

void BaselineExchangeQueryFile(benchmark::State& state, int n) {
    StoreFile file(n);
    HeldStore store(file.path());
    for (auto _ : state) {
        // The answer is a document of its own and is freed within the condition, before the store
        // is closed.
        if (!store.Open(false) || !AnswerFromStore(store.doc()))
            return state.SkipWithError("no answer");
        store.Close();
    }
}

void BaselineExchangeQueryChangedFile(benchmark::State& state, int n) {
    StoreFile file(n);
    HeldStore store(file.path());
    for (auto _ : state) {
        // The file is marked outside the TimeOnly call, which is given just opening, answering and
        // closing.
        if (!MarkChanged(file.path()))
            return state.SkipWithError("cannot touch the store");
        // A return inside the lambda would not leave the benchmark, so the outcome is carried out
        // of it and checked afterwards.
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
    // Since turn starts at 1, the first call flips it to 0 and gives "changed", the second gives
    // the user name, and so on. Each submission therefore differs from the value the previous one
    // set.
    xmlNodePtr Next() { return xmlDocGetRootElement(docs[(turn ^= 1)].get()); }
    XmlPtr<xmlDoc> docs[2];
    int turn = 1;
};

void BaselineExchangeSubmitMemory(benchmark::State& state, int n) {
    // Parsed anew, because an odd number of submissions leaves "changed" behind, which must not
    // reach the shared held store.
    XmlPtr<xmlDoc> store = ParseXml(AnsweredOf(n).store);
    Submissions submissions(n);
    BaselineExchange exchange;
    for (auto _ : state)
        if (!exchange.Submit(xmlDocGetRootElement(store.get()), submissions.Next()) ||
            exchange.changes().size() != 1)
            return state.SkipWithError("the submission did not change one value");
}

void BaselineExchangeSubmitFile(benchmark::State& state, int n) {
    StoreFile file(n);
    HeldStore store(file.path());
    Submissions submissions(n);
    BaselineExchange exchange;
    for (auto _ : state) {
        // The order matters: the store is opened before its document is used, and Commit is
        // reached only when the submission was accepted and changed exactly one value.
        if (!store.Open(true) ||
            !exchange.Submit(xmlDocGetRootElement(store.doc()), submissions.Next()) ||
            exchange.changes().size() != 1 || !store.Commit())
            return state.SkipWithError("the submission failed");
        store.Close();
    }
}

} // namespace bench
