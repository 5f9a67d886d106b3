// What one exchange does to the handed document and to the settings.
#include "cfgmgr_fixture.h"
#include "provisioning_text.h"

#include "cfgmgr/emulator_state.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace {

using cfgtest::Canonical;
using cfgtest::DumpRoot;
using cfgtest::ParseXml;
using cfgtest::StoreSettings;
using cfgtest::Submit;

const char kStore[] = PROVISIONING_STORE;

class ProcessingTest : public cfgtest::ProvisioningTest {};

struct Case {
    const char* name;
    const char* submission;
    HRESULT hr;
    const char* document; // null: the handed document is left as it was
    const char* store;    // null: the settings are unchanged
};

const Case kQueries[] = {
    {"recursive query answers everything, password masked", DOC(QUERY("CM_GPRSEntries", "true")),
     S_OK, DOC(GPRS(INTERNET_WITH("web", "********", "internet.example.com") MMS)), nullptr},
    {"non-recursive query answers the entries without content",
     DOC(QUERY("CM_GPRSEntries", "false")), S_OK,
     DOC(GPRS(EMPTY_ENTRY("Internet") EMPTY_ENTRY("MMS"))), nullptr},
    {"a collection the store lacks is empty", DOC(QUERY("CM_PPPEntries", "true")), S_OK,
     DOC(EMPTY_ENTRY("CM_PPPEntries")), nullptr},
    {"another stored type is known", DOC(QUERY("Registry", "true")), S_OK, DOC(REGISTRY), nullptr},
    {"without recursive the query is recursive", DOC("<characteristic-query type=\"Registry\"/>"),
     S_OK, DOC(REGISTRY), nullptr},
    {"two queries are answered in place, in order",
     DOC(QUERY("CM_Networks", "true") QUERY("Registry", "false")), S_OK,
     DOC(EMPTY_ENTRY("CM_Networks") ENTRY("Registry", EMPTY_ENTRY("HKLM"))), nullptr},
    {"an entry queried inside its collection", DOC(GPRS(QUERY("MMS", "true"))), S_OK,
     DOC(GPRS(MMS)), nullptr},
    {"a nested group queried two levels down",
     DOC(GPRS(ENTRY("Internet", QUERY("DevSpecificCellular", "true")))), S_OK,
     DOC(GPRS(ENTRY("Internet", CELLULAR("internet.example.com")))), nullptr},
    {"a non-recursive entry query shows its groups empty", DOC(GPRS(QUERY("Internet", "false"))),
     S_OK,
     DOC(GPRS(ENTRY("Internet",
                    PARM("DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}") PARM("UserName", "web")
                        PARM("Password", "********") EMPTY_ENTRY("DevSpecificCellular")))),
     nullptr},
    {"an absent entry is answered as nocharacteristic", DOC(GPRS(QUERY("Nowhere", "true"))), S_OK,
     DOC(GPRS(DROP("Nowhere"))), nullptr},
    {"a query below an absent entry creates nothing",
     DOC(GPRS(ENTRY("Nowhere", QUERY("Deeper", "true") PARM_QUERY("UserName")))), S_OK,
     DOC(GPRS(ENTRY("Nowhere", DROP("Deeper") NOPARM("UserName")))), nullptr},
    {"parm-query answers the stored parm", DOC(GPRS(ENTRY("MMS", PARM_QUERY("UserName")))), S_OK,
     DOC(GPRS(ENTRY("MMS", PARM("UserName", "mms")))), nullptr},
    {"parm-query masks a password", DOC(GPRS(ENTRY("Internet", PARM_QUERY("Password")))), S_OK,
     DOC(GPRS(ENTRY("Internet", PARM("Password", "********")))), nullptr},
    {"parm-query three levels down",
     DOC(GPRS(
         ENTRY("Internet", ENTRY("DevSpecificCellular", PARM_QUERY("GPRSInfoAccessPointName"))))),
     S_OK, DOC(GPRS(ENTRY("Internet", CELLULAR("internet.example.com")))), nullptr},
    {"parm-query answers the metadata", DOC(ENTRY("Registry", ENTRY("HKLM", PARM_QUERY("Owner")))),
     S_OK, DOC(REGISTRY), nullptr},
    {"an absent parm is answered as noparm", DOC(GPRS(ENTRY("MMS", PARM_QUERY("Nothing")))), S_OK,
     DOC(GPRS(ENTRY("MMS", NOPARM("Nothing")))), nullptr},
    {"names are matched whatever their case, answered as stored",
     DOC(QUERY("cm_gprsentries", "false") GPRS(ENTRY("mms", PARM_QUERY("USERNAME")))), S_OK,
     DOC(GPRS(EMPTY_ENTRY("Internet") EMPTY_ENTRY("MMS"))
             GPRS(ENTRY("mms", PARM("UserName", "mms")))),
     nullptr},
    {"the provisioning document type line is ignored",
     "<!DOCTYPE wap-provisioningdoc PUBLIC \"-//WAPFORUM//DTD PROV 1.0//EN\" "
     "\"http://www.wapforum.org/DTD/prov.dtd\">" DOC(QUERY("Registry", "true")),
     S_OK, DOC(REGISTRY), nullptr},
};

const Case kChanges[] = {
    {"one parm of an entry changes, the others and their order stay",
     DOC(GPRS(ENTRY("Internet", PARM("UserName", "jdoe")))), S_OK, nullptr,
     DOC(GPRS(INTERNET_WITH("jdoe", "s3cret", "internet.example.com") MMS) REGISTRY)},
    {"a new entry goes after the others", DOC(GPRS(ENTRY("Work", PARM("UserName", "jdoe")))), S_OK,
     nullptr, DOC(GPRS(INTERNET MMS ENTRY("Work", PARM("UserName", "jdoe"))) REGISTRY)},
    {"a nested characteristic is merged", DOC(GPRS(ENTRY("Internet", CELLULAR("apn.example.net")))),
     S_OK, nullptr, DOC(GPRS(INTERNET_WITH("web", "s3cret", "apn.example.net") MMS) REGISTRY)},
    {"a new parm goes last in its entry", DOC(GPRS(ENTRY("MMS", PARM("Enabled", "1")))), S_OK,
     nullptr,
     DOC(GPRS(INTERNET ENTRY("MMS", PARM("UserName", "mms") PARM("Enabled", "1"))) REGISTRY)},
    {"nocharacteristic removes the entry", DOC(GPRS(DROP("MMS"))), S_OK, nullptr,
     DOC(GPRS(INTERNET) REGISTRY)},
    {"nocharacteristic of an absent entry is no error", DOC(GPRS(DROP("Nowhere"))), S_OK, nullptr,
     nullptr},
    {"an entry followed by its mark is removed", DOC(GPRS(MMS DROP("MMS"))), S_OK, nullptr,
     DOC(GPRS(INTERNET) REGISTRY)},
    {"a mark followed by the entry recreates it",
     DOC(GPRS(DROP("MMS") ENTRY("MMS", PARM("Enabled", "1")))), S_OK, nullptr,
     DOC(GPRS(INTERNET ENTRY("MMS", PARM("Enabled", "1"))) REGISTRY)},
    {"a masked password keeps the stored one",
     DOC(GPRS(ENTRY("Internet", PARM("Password", "********") PARM("UserName", "jdoe")))), S_OK,
     nullptr, DOC(GPRS(INTERNET_WITH("jdoe", "s3cret", "internet.example.com") MMS) REGISTRY)},
    {"a new password replaces the stored one",
     DOC(GPRS(ENTRY("Internet", PARM("Password", "n3w")))), S_OK, nullptr,
     DOC(GPRS(INTERNET_WITH("web", "n3w", "internet.example.com") MMS) REGISTRY)},
    {"a masked password of a new entry stores none",
     DOC(GPRS(ENTRY("Copy", PARM("UserName", "web") PARM("Password", "********")))), S_OK, nullptr,
     DOC(GPRS(INTERNET MMS ENTRY("Copy", PARM("UserName", "web"))) REGISTRY)},
    {"the groups of a new entry holding only a masked password are stored",
     DOC(GPRS(ENTRY("Copy", ENTRY("Auth", PARM("Password", "********"))))), S_OK, nullptr,
     DOC(GPRS(INTERNET MMS ENTRY("Copy", EMPTY_ENTRY("Auth"))) REGISTRY)},
    {"a parm without value sets nothing",
     DOC(GPRS(ENTRY("MMS", "<parm name=\"UserName\"/><parm name=\"Enabled\"/>"))), S_OK, nullptr,
     nullptr},
    {"a new top-level characteristic is stored",
     DOC("<characteristic type=\"CM_Extra\">" ENTRY("One", PARM("A", "1")) "</characteristic>"),
     S_OK, nullptr,
     DOC(GPRS(INTERNET MMS) REGISTRY ENTRY("CM_Extra", ENTRY("One", PARM("A", "1"))))},
    {"whitespace and comments between elements are ignored",
     DOC("\n  <!-- edit -->\n  " GPRS("\n    " DROP("MMS") "\n  ") "\n"), S_OK, nullptr,
     DOC(GPRS(INTERNET) REGISTRY)},
    {"a change before a query is seen by it",
     DOC(GPRS(ENTRY("MMS", PARM("UserName", "m2"))) QUERY("CM_GPRSEntries", "false")), S_OK,
     DOC(GPRS(ENTRY("MMS", PARM("UserName", "m2")))
             GPRS(EMPTY_ENTRY("Internet") EMPTY_ENTRY("MMS"))),
     DOC(GPRS(INTERNET ENTRY("MMS", PARM("UserName", "m2"))) REGISTRY)},
    {"nocharacteristic at the top removes every entry, the collection stays",
     DOC(DROP("CM_GPRSEntries")), S_OK, nullptr, DOC(EMPTY_ENTRY("CM_GPRSEntries") REGISTRY)},
    {"nocharacteristic at the top of an absent collection is no error", DOC(DROP("CM_PPPEntries")),
     S_OK, nullptr, nullptr},
    {"nocharacteristic two levels down", DOC(GPRS(ENTRY("Internet", DROP("DevSpecificCellular")))),
     S_OK, nullptr,
     DOC(GPRS(ENTRY("Internet", PARM("DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}") PARM(
                                    "UserName", "web") PARM("Password", "s3cret")) MMS) REGISTRY)},
    {"noparm removes the parm", DOC(GPRS(ENTRY("MMS", NOPARM("UserName")))), S_OK, nullptr,
     DOC(GPRS(INTERNET EMPTY_ENTRY("MMS")) REGISTRY)},
    {"noparm of an absent parm or entry is no error",
     DOC(GPRS(ENTRY("MMS", NOPARM("Nothing")) ENTRY("Nowhere", NOPARM("UserName")))), S_OK, nullptr,
     nullptr},
    {"a spelling that differs in case updates the stored setting",
     DOC(GPRS(ENTRY("mms", PARM("USERNAME", "m2")))), S_OK, nullptr,
     DOC(GPRS(INTERNET ENTRY("MMS", PARM("UserName", "m2"))) REGISTRY)},
    {"removals match names whatever their case",
     DOC(GPRS(ENTRY("internet", NOPARM("password")) DROP("mms"))), S_OK, nullptr,
     DOC(GPRS(ENTRY("Internet", PARM("DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}")
                                    PARM("UserName", "web") CELLULAR("internet.example.com")))
             REGISTRY)},
    {"a value changes, the metadata stays",
     DOC(ENTRY("Registry", ENTRY("HKLM", PARM("Owner", "y")))), S_OK, nullptr,
     DOC(GPRS(INTERNET MMS) ENTRY("Registry", ENTRY("HKLM", OWNER("y"))))},
    {"submitted metadata is stored",
     DOC(GPRS(ENTRY("MMS", "<parm name=\"Enabled\" value=\"1\" datatype=\"integer\"/>"))), S_OK,
     nullptr,
     DOC(GPRS(INTERNET ENTRY(
         "MMS",
         PARM("UserName", "mms") "<parm name=\"Enabled\" value=\"1\" datatype=\"integer\"/>"))
             REGISTRY)},
    {"a query after a change in the same entry sees it",
     DOC(GPRS(ENTRY("MMS", PARM("UserName", "m2") PARM_QUERY("UserName")))), S_OK,
     DOC(GPRS(ENTRY("MMS", PARM("UserName", "m2") PARM("UserName", "m2")))),
     DOC(GPRS(INTERNET ENTRY("MMS", PARM("UserName", "m2"))) REGISTRY)},
    {"a query before a change sees the old settings",
     DOC(QUERY("Registry",
               "true") "<characteristic type=\"Registry\">" DROP("HKLM") "</characteristic>"),
     S_OK, DOC(REGISTRY "<characteristic type=\"Registry\">" DROP("HKLM") "</characteristic>"),
     DOC(GPRS(INTERNET MMS) EMPTY_ENTRY("Registry"))},
};

const Case kMalformed[] = {
    {"unknown element at the top", DOC("<characteristics type=\"CM_GPRSEntries\"/>"),
     CFGMGR_E_BAD_XML, nullptr, nullptr},
    {"a bad element after a good change changes nothing",
     DOC(GPRS(ENTRY("MMS", PARM("UserName", "x"))) GPRS(ENTRY("MMS", "<param name=\"a\"/>"))),
     CFGMGR_E_BAD_XML, nullptr, nullptr},
    {"an unknown type after a good change changes nothing",
     DOC(GPRS(DROP("MMS")) QUERY("CM_Nonsense", "true")), CFGMGR_E_ENTRY_NOT_FOUND, nullptr,
     nullptr},
    {"characteristic without type",
     DOC(GPRS("<characteristic><parm name=\"a\" value=\"1\"/></characteristic>")), CFGMGR_E_BAD_XML,
     nullptr, nullptr},
    {"top-level characteristic without type", DOC("<characteristic/>"), CFGMGR_E_BAD_XML, nullptr,
     nullptr},
    {"parm without name", DOC(GPRS(ENTRY("MMS", "<parm value=\"1\"/>"))), CFGMGR_E_BAD_XML, nullptr,
     nullptr},
    {"nocharacteristic without type", DOC(GPRS("<nocharacteristic/>")), CFGMGR_E_BAD_XML, nullptr,
     nullptr},
    {"nocharacteristic with content",
     DOC(GPRS("<nocharacteristic type=\"MMS\">" PARM("a", "1") "</nocharacteristic>")),
     CFGMGR_E_BAD_XML, nullptr, nullptr},
    {"a parm with content", DOC(GPRS(ENTRY("MMS", "<parm name=\"a\" value=\"1\">x</parm>"))),
     CFGMGR_E_BAD_XML, nullptr, nullptr},
    {"text inside a characteristic", DOC(GPRS(ENTRY("MMS", "stray"))), CFGMGR_E_BAD_XML, nullptr,
     nullptr},
    {"another root", "<provisioningdoc>" GPRS(DROP("MMS")) "</provisioningdoc>", CFGMGR_E_BAD_XML,
     nullptr, nullptr},
};

void RunCases(const Case* begin, const Case* end) {
    const std::string storeBefore = StoreSettings();
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
        const std::string handed = DumpRoot(ParseXml(c->submission).get());
        cfgtest::Outcome outcome = Submit(c->submission);
        EXPECT_EQ(outcome.hr, c->hr) << devplatform::LastCfgError();
        EXPECT_EQ(outcome.document, c->document ? std::string(c->document) : handed);
        EXPECT_EQ(StoreSettings(), c->store ? Canonical(c->store) : storeBefore);
        EXPECT_EQ(devplatform::LastCfgError().empty(), SUCCEEDED(c->hr))
            << devplatform::LastCfgError();
    }
}

TEST_F(ProcessingTest, QueriesAreReplacedByTheirAnswers) {
    RunCases(std::begin(kQueries), std::end(kQueries));
}

TEST_F(ProcessingTest, ChangesAreMergedInDocumentOrder) {
    RunCases(std::begin(kChanges), std::end(kChanges));
}

TEST_F(ProcessingTest, AnythingMalformedChangesNothing) {
    RunCases(std::begin(kMalformed), std::end(kMalformed));
}

TEST_F(ProcessingTest, EachFailureNamesItsReason) {
    const struct {
        const char* submission;
        const char* reason;
    } cases[] = {
        {DOC(QUERY("CM_Nonsense", "true")), "\"CM_Nonsense\""},
        {DOC("<foo/>"), "\"foo\""},
        {DOC(GPRS(ENTRY("MMS", "<parm value=\"1\"/>"))), "without \"name\""},
        {DOC(GPRS("<characteristic/>")), "without \"type\""},
        {"<other/>", "root"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FAILED(Submit(c.submission).hr)) << c.submission;
        EXPECT_NE(devplatform::LastCfgError().find(c.reason), std::string::npos)
            << c.submission << ": " << devplatform::LastCfgError();
    }
}

TEST_F(ProcessingTest, MarkupInValuesRoundTrips) {
    const char value[] = "a&b<c>\"d'\te\nf";
    ASSERT_EQ(
        Submit(DOC(GPRS(ENTRY("MMS", PARM("UserName", "a&amp;b&lt;c&gt;&quot;d'&#9;e&#10;f"))))).hr,
        S_OK);
    cfgtest::Outcome answer = Submit(DOC(QUERY("CM_GPRSEntries", "true")));
    ASSERT_EQ(answer.hr, S_OK);
    cfgtest::XmlPtr<xmlDoc> doc = ParseXml(answer.document);
    ASSERT_NE(doc, nullptr);
    cfgtest::XmlPtr<xmlChar> stored(
        xmlGetProp(xmlDocGetRootElement(doc.get())->children->children->next->children,
                   reinterpret_cast<const xmlChar*>("value")));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.get())), value);
}

// A long stored list is merged through an index of its entries' names:
// entries appended while stored ones are still looked up must not move the
// names under the index.
TEST_F(ProcessingTest, ManyNewEntriesMergeAmongManyStoredOnes) {
    auto entry = [](const std::string& name, const std::string& user) {
        return "<characteristic type=\"" + name + "\"><parm name=\"UserName\" value=\"" + user +
               "\"/></characteristic>";
    };
    std::string stored, submitted, storedAfter, added;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        stored += entry("S" + n, "old");
        submitted += entry("N" + n, "new") + entry("S" + n, "user" + n);
        storedAfter += entry("S" + n, "user" + n);
        added += entry("N" + n, "new");
    }
    auto document = [](const std::string& entries) {
        return "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">" + entries +
               "</characteristic></wap-provisioningdoc>";
    };
    ASSERT_EQ(devplatform::UseMemoryStore(document(stored)), S_OK);
    ASSERT_EQ(Submit(document(submitted)).hr, S_OK) << devplatform::LastCfgError();
    EXPECT_EQ(StoreSettings(), Canonical(document(storedAfter + added)));
    EXPECT_EQ(devplatform::LastChangeSet().size(), 40u + 80u);
}

// A group without children is given a list only when something is added
// to it: queries and changes that add nothing below it leave it as stored.
TEST_F(ProcessingTest, OnlyAnAdditionGivesAGroupWithoutChildrenAList) {
    const std::string stored = DOC(GPRS("") "<characteristic type=\"CM_Networks\">" ENTRY(
        "Work", "<characteristic type=\"Empty\"/>") "</characteristic>");
    const char* submissions[] = {
        DOC("<characteristic type=\"CM_Networks\">" ENTRY(
            "Work", ENTRY("Empty", "<parm-query name=\"Nothing\"/>")) "</characteristic>"),
        DOC("<nocharacteristic type=\"CM_GPRSEntries\"/>"),
        DOC("<characteristic type=\"CM_Networks\">" ENTRY(
            "Work", ENTRY("Empty", "<noparm name=\"Nothing\"/>")) "</characteristic>"),
        DOC(GPRS(ENTRY("New", PARM("UserName", "u")))),
    };
    for (const char* submission : submissions) {
        ASSERT_EQ(devplatform::UseMemoryStore(stored), S_OK);
        EXPECT_EQ(Submit(submission).hr, S_OK) << submission << devplatform::LastCfgError();
        const auto settings = devplatform::cfgmgr::CurrentMemoryStore().settings;
        ASSERT_TRUE(settings) << submission;
        EXPECT_EQ(cfgtest::EmptyChildLists(*settings), 0u) << submission;
    }
}

TEST_F(ProcessingTest, AnAnsweredDocumentSubmittedBackChangesNothing) {
    cfgtest::Outcome answer = Submit(DOC(QUERY("CM_GPRSEntries", "true")));
    ASSERT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.document.find("s3cret"), std::string::npos);
    const std::string before = devplatform::LastSubmittedXml();
    cfgtest::Outcome back = Submit(answer.document);
    EXPECT_EQ(back.hr, S_OK);
    EXPECT_EQ(back.document, answer.document);
    EXPECT_EQ(StoreSettings(), Canonical(kStore));
    EXPECT_TRUE(devplatform::LastChangeSet().empty());
    EXPECT_EQ(devplatform::LastSubmittedXml(), answer.document);
    EXPECT_NE(before, answer.document);
}

} // namespace

// The memory store is held parsed; its text must still read back as given
// until a change really replaces the settings.
TEST_F(ProcessingTest, TheMemoryStoreReadsBackAsGivenUntilAChange) {
    const std::string given = "<?xml version=\"1.0\"?>\n<!-- by hand -->\n" DOC(
        "\n  " GPRS(INTERNET MMS) "\n  " REGISTRY "\n");
    ASSERT_EQ(devplatform::UseMemoryStore(given), S_OK);
    const char* leaveItAlone[] = {
        DOC(QUERY("CM_GPRSEntries", "true")),
        DOC(GPRS(ENTRY("MMS", PARM("UserName", "mms")))),
        DOC(GPRS(ENTRY("MMS", PARM("UserName", "other"))) "<foo/>"),
    };
    std::string xml;
    for (const char* submission : leaveItAlone) {
        Submit(submission);
        ASSERT_EQ(devplatform::ReadStoreXml(&xml), S_OK) << submission;
        EXPECT_EQ(xml, given) << submission;
    }
    devplatform::SetDryRun(true);
    EXPECT_EQ(Submit(DOC(GPRS(ENTRY("MMS", PARM("UserName", "other"))))).hr, S_OK);
    devplatform::SetDryRun(false);
    ASSERT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    EXPECT_EQ(xml, given);

    ASSERT_EQ(Submit(DOC(GPRS(ENTRY("MMS", PARM("UserName", "other"))))).hr, S_OK);
    ASSERT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    // Rewritten in the store's layout; the comment is kept.
    EXPECT_EQ(xml, Canonical("<!-- by hand -->" DOC(
                       GPRS(INTERNET ENTRY("MMS", PARM("UserName", "other"))) REGISTRY)));
    EXPECT_NE(xml.find("<!-- by hand -->"), std::string::npos);
}
