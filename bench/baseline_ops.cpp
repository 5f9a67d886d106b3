// The baselines: the same logical work, with the same result (16-bit text
// included), done directly with libxml2.
#include "baseline.h"
#include "ops.h"
#include "store_files.h"
#include "workload.h"

#include <cstdlib>
#include <map>

namespace bench {

namespace {

const char kParmInEntry[] = "./parm[@name=\"UserName\"]";
const char kExtraInEntry[] = "./parm[@name=\"Extra\"]";

// The answered document of each size, parsed once; edits are undone.
struct Answered {
    explicit Answered(int n)
        : store(StoreText(n)), answer(AnswerText(n)), mid(EntryName(MiddleEntry(n))),
          midUserName("user" + std::to_string(MiddleEntry(n))), doc(ParseXml(answer)),
          xpath(doc.get()), entryQuery(Filled(BENCH_ENTRY_QUERY, mid)),
          parmQuery(Filled(BENCH_PARM_QUERY, mid)),
          duplicateQuery(Filled(BENCH_DUPLICATE_QUERY, mid)) {}
    std::string store;
    std::string answer;
    std::string mid;
    std::string midUserName;
    XmlPtr<xmlDoc> doc;
    XPath xpath;
    std::string entryQuery;
    std::string parmQuery;
    std::string duplicateQuery;
    xmlNodePtr Root() const { return reinterpret_cast<xmlNodePtr>(doc.get()); }
};

Answered& AnsweredOf(int n) {
    static std::map<int, std::unique_ptr<Answered>> answered;
    std::unique_ptr<Answered>& entry = answered[n];
    if (!entry)
        entry.reset(new Answered(n));
    return *entry;
}

void Detach(xmlNodePtr node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

const xmlChar* AttributeText(xmlNodePtr element, const char* name) {
    xmlAttrPtr attr = xmlHasProp(element, X(name));
    return attr && attr->children ? attr->children->content : nullptr;
}

bool IsElement(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, X(name));
}

// The answer shows every password as asterisks.
void MaskSecrets(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (IsElement(child, "parm")) {
            if (xmlStrEqual(AttributeText(child, "name"), X("Password")))
                xmlSetProp(child, X("value"), X("********"));
        } else if (child->type == XML_ELEMENT_NODE) {
            MaskSecrets(child);
        }
    }
}

// Differences between a submitted characteristic and the stored one;
// entries are looked for where they are expected first (same order).
int CountDifferences(xmlNodePtr submitted, xmlNodePtr stored) {
    int differences = 0;
    xmlNodePtr hint = stored->children;
    for (xmlNodePtr child = submitted->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const bool parm = IsElement(child, "parm");
        const char* key = parm ? "name" : "type";
        const xmlChar* name = AttributeText(child, key);
        while (hint && hint->type != XML_ELEMENT_NODE)
            hint = hint->next;
        xmlNodePtr match = hint && xmlStrEqual(hint->name, child->name) &&
                                   xmlStrEqual(AttributeText(hint, key), name)
                               ? hint
                               : FindChild(stored, reinterpret_cast<const char*>(child->name), key,
                                           reinterpret_cast<const char*>(name));
        if (!match) {
            ++differences;
            continue;
        }
        hint = match->next;
        if (!parm)
            differences += CountDifferences(child, match);
        else if (!xmlStrEqual(name, X("Password")) &&
                 !xmlStrEqual(AttributeText(child, "value"), AttributeText(match, "value")))
            ++differences;
    }
    return differences;
}

xmlNodePtr StoredCollection(xmlDocPtr store) {
    return FindChild(xmlDocGetRootElement(store), "characteristic", "type", "CM_GPRSEntries");
}

// Answers the request from the store's text: the collection, copied in
// place of the query, passwords masked.
bool AnswerFromText(const std::string& storeText) {
    XmlPtr<xmlDoc> request = ParseXml(kQueryRequest);
    XmlPtr<xmlDoc> store = ParseXml(storeText);
    xmlNodePtr collection = store ? StoredCollection(store.get()) : nullptr;
    if (!request || !collection)
        return false;
    xmlNodePtr query = xmlDocGetRootElement(request.get())->children;
    xmlNodePtr answer = xmlDocCopyNode(collection, request.get(), 1);
    MaskSecrets(answer);
    xmlReplaceNode(query, answer);
    xmlFreeNode(query);
    return true;
}

void SetUserName(xmlNodePtr entry, const std::string& value) {
    xmlNodePtr parm = FindChild(entry, "parm", "name", "UserName");
    xmlSetProp(parm, X("value"), X(value.c_str()));
}

} // namespace

void BaselineConstruct(benchmark::State& state, int n) {
    const std::string& answer = AnsweredOf(n).answer;
    SettleHeap();
    for (auto _ : state) {
        XmlPtr<xmlDoc> doc = ParseXml(answer);
        benchmark::DoNotOptimize(doc.get());
    }
}

void BaselineQueryAttribute(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    SettleHeap();
    for (auto _ : state) {
        char16_t* value = AttributeUtf16(a.xpath.First(a.Root(), a.parmQuery), "value");
        benchmark::DoNotOptimize(value);
        std::free(value);
    }
}

void BaselineExecuteQuery(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    SettleHeap();
    for (auto _ : state)
        benchmark::DoNotOptimize(a.xpath.First(a.Root(), a.entryQuery));
}

void BaselineUpdateExisting(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    const std::string values[2] = {"changed", a.midUserName};
    int turn = 0;
    SettleHeap();
    for (auto _ : state) {
        xmlNodePtr entry = a.xpath.First(a.Root(), a.entryQuery);
        xmlNodePtr parm = a.xpath.First(entry, kParmInEntry);
        xmlSetProp(parm, X("value"), X(values[turn].c_str()));
        turn ^= 1;
    }
    SetUserName(a.xpath.First(a.Root(), a.entryQuery), a.midUserName);
}

void BaselineUpdateMissing(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    SettleHeap();
    for (auto _ : state) {
        xmlNodePtr parm = nullptr;
        TimeOnly(state, [&] {
            xmlNodePtr entry = a.xpath.First(a.Root(), a.entryQuery);
            parm = a.xpath.First(entry, kExtraInEntry);
            if (!parm)
                parm = xmlAddChild(entry, NewElement(a.doc.get(), "parm", "name", "Extra"));
            xmlSetProp(parm, X("value"), X("1"));
        });
        Detach(parm);
    }
}

void BaselineDuplicate(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    SettleHeap();
    for (auto _ : state) {
        xmlNodePtr copy = nullptr;
        TimeOnly(state, [&] {
            xmlNodePtr source = a.xpath.First(a.Root(), a.duplicateQuery);
            copy = xmlDocCopyNode(source, a.doc.get(), 1);
            xmlSetProp(copy, X("type"), X("Copy"));
            xmlAddChild(a.xpath.First(a.Root(), BENCH_COLLECTION_QUERY), copy);
        });
        Detach(copy);
    }
}

void BaselineDelete(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    XmlPtr<xmlDoc> doc = ParseXml(a.answer);
    XPath xpath(doc.get());
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc.get());
    SettleHeap();
    for (auto _ : state) {
        xmlNodePtr collection = xpath.First(root, BENCH_COLLECTION_QUERY);
        xmlAddChild(collection, NewElement(doc.get(), "nocharacteristic", "type", a.mid.c_str()));
    }
}

// Handing over the document: it travels as text, and the store is read and
// compared with it; nothing differs, so nothing is written.
void BaselineSendUnchanged(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    xmlNodePtr submitted = xmlDocGetRootElement(a.doc.get());
    SettleHeap();
    for (auto _ : state) {
        std::string text = Serialize(submitted);
        XmlPtr<xmlDoc> store = ParseXml(a.store);
        int differences = CountDifferences(submitted, xmlDocGetRootElement(store.get()));
        benchmark::DoNotOptimize(text.data());
        if (differences != 0)
            return state.SkipWithError("the unchanged document differs from the store");
    }
}

void BaselineExchangeQueryMemory(benchmark::State& state, int n) {
    const std::string& store = AnsweredOf(n).store;
    SettleHeap();
    for (auto _ : state)
        if (!AnswerFromText(store))
            return state.SkipWithError("no answer");
}

void BaselineExchangeQueryFile(benchmark::State& state, int n) {
    StoreFile file(n);
    std::string text;
    SettleHeap();
    for (auto _ : state)
        if (!ReadFile(file.path(), &text) || !AnswerFromText(text))
            return state.SkipWithError("no answer");
}

// The submission is recorded as text, the store read, the value set and the
// store written back as text.
void BaselineExchangeSubmitMemory(benchmark::State& state, int n) {
    Answered& a = AnsweredOf(n);
    const std::string values[2] = {"changed", a.midUserName};
    XmlPtr<xmlDoc> submissions[2] = {ParseXml(OneChangeSubmission(n, values[0])),
                                     ParseXml(OneChangeSubmission(n, values[1]))};
    std::string store = a.store;
    int turn = 0;
    SettleHeap();
    for (auto _ : state) {
        std::string recorded = Serialize(xmlDocGetRootElement(submissions[turn].get()));
        XmlPtr<xmlDoc> parsed = ParseXml(store);
        xmlNodePtr entry =
            FindChild(StoredCollection(parsed.get()), "characteristic", "type", a.mid);
        SetUserName(entry, values[turn]);
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(parsed.get(), &text, &size);
        store.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        xmlFree(text);
        benchmark::DoNotOptimize(recorded.data());
        turn ^= 1;
    }
}

void BaselineExchangeSubmitFile(benchmark::State& state, int n) {
    StoreFile file(n);
    const std::string bytes = StoreText(n);
    SettleHeap();
    for (auto _ : state)
        if (!ReplaceFileDurably(file.path(), bytes))
            return state.SkipWithError("write failed");
}

} // namespace bench
