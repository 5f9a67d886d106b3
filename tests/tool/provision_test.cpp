// Provisioning work end to end: add, delete in every collection, names
// holding dots, export and apply, and changing runs that meet at the store.
#include "tool_fixture.h"

#include <devplatform/errors.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Every collection a device has (proxy empty), names holding dots, and a
// type of another service whose first entry holds a group named like the
// type and the entry after it.
const char kProvisionStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Internet">
      <parm name="UserName" value="alice"/>
      <parm name="Password" value="provision-secret-1"/>
      <characteristic type="DevSpecificCellular">
        <parm name="GPRSInfoAccessPointName" value="internet.test"/>
      </characteristic>
    </characteristic>
  </characteristic>
  <characteristic type="CM_ProxyEntries"/>
  <characteristic type="CM_PPPEntries">
    <characteristic type="Dial-up">
      <parm name="Phone" value="+100" datatype="string"/>
      <parm name="password" value="provision-secret-2"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_Mappings">
    <characteristic type="0">
      <parm name="Pattern" value="*://*.test"/>
    </characteristic>
    <characteristic type="1">
      <parm name="Pattern" value="*://*"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_Networks">
    <characteristic type="The Internet">
      <parm name="DestId" value="{1}"/>
      <parm name="Desc.0409" value="Internet"/>
      <characteristic type="Desc">
        <parm name="0409" value="nested"/>
      </characteristic>
    </characteristic>
    <characteristic type="Work">
      <parm name="'quoted" value="leading quote"/>
      <characteristic type="A.B">
        <parm name="C" value="in a dotted group"/>
      </characteristic>
      <characteristic type="A">
        <parm name="B.C" value="dotted in A"/>
      </characteristic>
    </characteristic>
    <characteristic type="Notes">
      <parm name="Note" value="a&amp;b &lt;&quot;c&quot;&gt;&#10;&#9;&#xF000;end"/>
      <parm name="p." value="dot last"/>
      <parm name=".p" value="dot first"/>
    </characteristic>
  </characteristic>
  <characteristic type="Vendor_Extra">
    <characteristic type="Panel">
      <characteristic type="Vendor_Extra">
        <characteristic type="Knob">
          <parm name="Level" value="nested"/>
        </characteristic>
      </characteristic>
    </characteristic>
    <characteristic type="Knob">
      <parm name="Level" value="3"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

// Expected at the start of what export prints. The document that apply prints in answer to queries
// has no declaration, so the expected texts for apply leave it out.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// One change and one query in the same document, aimed at different collections, so the answer
// cannot be mistaken for an echo of the change. The test of standard input feeds this same text
// through a pipe, and SetUp writes it to a file for the cases that pass a path.
const char kChangeAndQuery[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_PPPEntries">
    <characteristic type="Dial-up">
      <parm name="Phone" value="+200"/>
    </characteristic>
  </characteristic>
  <characteristic-query type="CM_Mappings"/>
</wap-provisioningdoc>
)";

// The change line comes first, with the old value and the new one, and then the answer document.
// CM_PPPEntries is missing from the answer because the document changes it but asks nothing about
// it; CM_Mappings is there with both of its entries because the query names the whole type.
const char kChangeAndQueryOut[] = "~ CM_PPPEntries/Dial-up/Phone: +100 -> +200\n"
                                  "<wap-provisioningdoc>\n"
                                  "  <characteristic type=\"CM_Mappings\">\n"
                                  "    <characteristic type=\"0\">\n"
                                  "      <parm name=\"Pattern\" value=\"*://*.test\"/>\n"
                                  "    </characteristic>\n"
                                  "    <characteristic type=\"1\">\n"
                                  "      <parm name=\"Pattern\" value=\"*://*\"/>\n"
                                  "    </characteristic>\n"
                                  "  </characteristic>\n"
                                  "</wap-provisioningdoc>\n";

// One command line with what it must print and return. The rows are plain data so that two tests
// can share them: one runs the tool as a separate process, the other runs it inside the test
// process and looks at what is left allocated.
struct Case {
    const char* name;
    // The command and its operands, without the program name and without --store. The test that
    // runs in process puts --store in front itself.
    std::vector<std::string> args;
    int status;
    std::string out;
    // For status 2 this holds one line with its newline, since the usage text after it is cut off
    // before comparing. For the other statuses it must be the whole text, and an empty string
    // means that nothing may be printed there.
    std::string err; // exactly, or its first line when the usage follows (status 2)
};

// Each query comes after a change that could alter its answer. Phone is removed before
// CM_PPPEntries is queried, so the answer shows the masked password alone; Work is deleted and
// then queried, so it is answered with nocharacteristic; the absent parm Nope is answered with
// noparm. The changes are listed in the store's order, Mappings before Networks, while the answers
// keep the order of this document, Networks before Mappings. Both orders are part of the expected
// text.
const char kNestedQueries[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Internet">
      <parm-query name="UserName"/>
      <parm-query name="Nope"/>
      <characteristic-query type="DevSpecificCellular"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_PPPEntries">
    <characteristic type="Dial-up">
      <noparm name="Phone"/>
    </characteristic>
  </characteristic>
  <characteristic-query type="CM_PPPEntries"/>
  <characteristic type="CM_Networks">
    <nocharacteristic type="Work"/>
    <characteristic-query type="Work"/>
  </characteristic>
  <nocharacteristic type="CM_Mappings"/>
  <characteristic-query type="CM_Mappings" recursive="false"/>
</wap-provisioningdoc>
)";

// Queries below and after one another at several depths, between changes
// and an entry that holds none.
const char kMixedQueries[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_Networks">
    <characteristic type="The Internet">
      <parm name="DestId" value="{2}"/>
      <characteristic type="Desc">
        <parm-query name="0409"/>
      </characteristic>
      <parm-query name="DestId"/>
    </characteristic>
    <characteristic type="Notes">
      <parm name="p." value="dot last"/>
    </characteristic>
    <characteristic type="Work">
      <characteristic type="A">
        <parm-query name="B.C"/>
      </characteristic>
    </characteristic>
  </characteristic>
  <characteristic type="CM_PPPEntries">
    <characteristic type="Dial-up">
      <parm-query name="Phone"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

// Gives each test a store seeded from kProvisionStore and five input documents on disk: three that
// are well formed and two that must be refused. Tests that need another device seed the store
// again over this one.
class ProvisionTest : public ToolTest {
protected:
    // The base set-up runs first, as the later calls work with the paths and the store that the
    // base class provides. The seeding here also means that the store file exists before a test
    // asks for LockPath.
    void SetUp() override {
        ToolTest::SetUp();
        SeedStore(kProvisionStore);
        WriteFile(Path("change-and-query.xml"), kChangeAndQuery);
        WriteFile(Path("nested-queries.xml"), kNestedQueries);
        WriteFile(Path("mixed-queries.xml"), kMixedQueries);
        // Stops in the middle of a tag. The bytes are plain ASCII, so it is the XML reading that
        // has to refuse it and not the check of the encoding.
        WriteFile(Path("broken.xml"), "<wap-provisioningdoc><characteristic");
        // The byte E9 opens a three-byte sequence in UTF-8, but the next byte is '<', which cannot
        // continue it. The markup around it is complete, so the encoding is the one thing wrong
        // with this document.
        WriteFile(Path("latin1.xml"), "<wap-provisioningdoc>\xE9</wap-provisioningdoc>");
    }

    // Each starts from kProvisionStore.
    std::vector<Case> Cases() const;

    // The seeded store file. Cases that fail compare this file before and after the run, and the
    // lock path is derived from it.
    std::string Store() const { return Path("store.xml"); }

    // Where the changing runs of this store take turns.
    std::string LockPath() const {
        // With a null second argument realpath allocates the result, which is why it is freed
        // below after the string has taken its copy. It resolves symbolic links, so the lock lies
        // beside the real file whatever path led to it. The store must exist when this is called,
        // because realpath resolves existing files.
        char* real = realpath(Store().c_str(), nullptr);
        const std::string path = std::string(real) + ".cmquery-lock";
        std::free(real);
        return path;
    }
};

// Built on each call and not kept as a constant table, because several rows contain paths from
// Path(), which belong to the running fixture.
std::vector<Case> ProvisionTest::Cases() const {
    const std::string doc = Path("change-and-query.xml");
    // The rows do not depend on one another: both tests seed the store again before each one, so a
    // row can be added or moved freely. Status 0 is success, 1 a refused request or input, 2 a
    // wrong command line and 10 a name that is not found. A success may still write to the error
    // stream, as the clone without its password and the export that leaves one out do. Note the
    // pair on Name.0407: quoted it adds one parm, unquoted it looks for a group Name and ends with
    // 10.
    return {
        // add
        {"add to an empty collection, groups made on the way",
         {"add", "proxy", "Office", "Proxy", "p.test:80", "Auth.'User.Name'", "x"},
         0,
         "+ CM_ProxyEntries/Office\n+ CM_ProxyEntries/Office/Proxy: p.test:80\n"
         "+ CM_ProxyEntries/Office/Auth\n+ CM_ProxyEntries/Office/Auth/User.Name: x\n",
         ""},
        // (The change set does not tell an empty entry from an empty value.)
        {"add without values", {"add", "mappings", "2"}, 0, "+ CM_Mappings/2: \"\"\n", ""},
        {"add to another service's type",
         {"add", "Vendor_Extra", "Dial", "Level", "1"},
         0,
         "+ Vendor_Extra/Dial\n+ Vendor_Extra/Dial/Level: 1\n",
         ""},
        {"add with a password, which is added with its entry",
         {"add", "gprs", "PW", "UserName", "u", "Password", "s3"},
         0,
         "+ CM_GPRSEntries/PW\n+ CM_GPRSEntries/PW/UserName: u\n+ CM_GPRSEntries/PW/Password: "
         "(set)\n",
         ""},
        {"add of a name that exists",
         {"add", "ppp", "Dial-up", "Phone", "1"},
         1,
         "",
         "cmquery: entry \"Dial-up\" already exists in CM_PPPEntries; choose another ENTRY name, "
         "or change that entry with: cmquery set ppp Dial-up PARAM VALUE\n"},
        {"add of a name that exists in another case",
         {"add", "ppp", "DIAL-UP", "Phone", "1"},
         1,
         "",
         "cmquery: entry \"DIAL-UP\" already exists in CM_PPPEntries; choose another ENTRY name, "
         "or change that entry with: cmquery set ppp DIAL-UP PARAM VALUE\n"},
        {"clone onto a name that exists in another case",
         {"clone", "ppp", "Dial-up", "dial-UP"},
         1,
         "",
         "cmquery: entry \"dial-UP\" already exists in CM_PPPEntries; choose another NEW name, "
         "or change that entry with: cmquery set ppp dial-UP PARAM VALUE\n"},
        {"clone of the entry named, not a group of its name in an earlier entry",
         {"clone", "Vendor_Extra", "Knob", "Copy"},
         0,
         "+ Vendor_Extra/Copy\n+ Vendor_Extra/Copy/Level: 3\n",
         ""},
        {"add with a PARAM without VALUE",
         {"add", "ppp", "New", "Phone"},
         2,
         "",
         "cmquery: every PARAM needs a VALUE; give them in pairs\n"},
        {"add with a quote not closed",
         {"add", "ppp", "New", "'Phone", "1"},
         2,
         "",
         "cmquery: PARAM \"'Phone\" has a quote that is not closed\n"},

        // delete
        {"delete two mappings",
         {"delete", "mappings", "0", "1"},
         0,
         "- CM_Mappings/0\n- CM_Mappings/0/Pattern: *://*.test\n"
         "- CM_Mappings/1\n- CM_Mappings/1/Pattern: *://*\n",
         ""},
        {"delete a network",
         {"delete", "networks", "The Internet"},
         0,
         "- CM_Networks/The Internet\n- CM_Networks/The Internet/DestId: {1}\n"
         "- CM_Networks/The Internet/Desc.0409: Internet\n- CM_Networks/The Internet/Desc\n"
         "- CM_Networks/The Internet/Desc/0409: nested\n",
         ""},
        {"delete in another service's type",
         {"delete", "Vendor_Extra", "Knob"},
         0,
         "- Vendor_Extra/Knob\n- Vendor_Extra/Knob/Level: 3\n",
         ""},
        {"delete with one entry missing deletes nothing",
         {"delete", "ppp", "Dial-up", "Nope"},
         10,
         "",
         "cmquery: no entry \"Nope\" in CM_PPPEntries; see the entries with: cmquery list ppp\n"},

        // names holding dots
        {"get of a parm named as written",
         {"get", "networks", "The Internet", "Desc.0409"},
         0,
         "Internet\n",
         ""},
        {"get of the nested reading, quoted",
         {"get", "networks", "The Internet", "Desc.'0409'"},
         0,
         "nested\n",
         ""},
        {"get of a dotted parm in a group",
         {"get", "networks", "Work", "A.B.C"},
         0,
         "dotted in A\n",
         ""},
        {"get in a group named with a dot",
         {"get", "networks", "Work", "'A.B'.C"},
         0,
         "in a dotted group\n",
         ""},
        {"set of a new name holding a dot, quoted",
         {"set", "networks", "The Internet", "'Name.0407'", "Netz"},
         0,
         "+ CM_Networks/The Internet/Name.0407: Netz\n",
         ""},
        {"set of the nested reading",
         {"set", "networks", "The Internet", "Desc.'0409'", "changed"},
         0,
         "~ CM_Networks/The Internet/Desc/0409: nested -> changed\n",
         ""},
        {"set of a new dotted name without quotes",
         {"set", "networks", "The Internet", "Name.0407", "Netz"},
         10,
         "",
         "cmquery: no characteristic \"Name\" in CM_Networks/The Internet; see the parameters "
         "with: cmquery show networks 'The Internet'\n"},
        {"get of a parm named with a dot last",
         {"get", "networks", "Notes", "p."},
         0,
         "dot last\n",
         ""},
        {"set of a parm named with a dot first",
         {"set", "networks", "Notes", ".p", "moved"},
         0,
         "~ CM_Networks/Notes/.p: dot first -> moved\n",
         ""},
        {"add with parms named with an empty segment",
         {"add", "networks", "More", "p.", "1", "a..b", "2"},
         0,
         "+ CM_Networks/More\n+ CM_Networks/More/p.: 1\n+ CM_Networks/More/a..b: 2\n",
         ""},
        {"get of an absent name with a dot last",
         {"get", "networks", "Notes", "q."},
         10,
         "",
         "cmquery: no parameter \"q.\" in CM_Networks/Notes; see the parameters with: cmquery "
         "show networks Notes\n"},

        // names in another case: the stored spelling is reported
        {"list of a type in another case", {"list", "vendor_extra"}, 0, "Panel\nKnob\n", ""},
        {"add to a type in another case",
         {"add", "VENDOR_EXTRA", "Dial", "Level", "1"},
         0,
         "+ Vendor_Extra/Dial\n+ Vendor_Extra/Dial/Level: 1\n",
         ""},
        {"delete of an entry and type in another case",
         {"delete", "vendor_extra", "KNOB"},
         0,
         "- Vendor_Extra/Knob\n- Vendor_Extra/Knob/Level: 3\n",
         ""},
        {"set of a collection's type, an entry and a parm in another case",
         {"set", "cm_pppentries", "DIAL-UP", "phone", "+300"},
         0,
         "~ CM_PPPEntries/Dial-up/Phone: +100 -> +300\n",
         ""},
        {"set of one parm in two spellings, the last value given last",
         {"set", "ppp", "Dial-up", "phone", "+1", "Phone", "+2"},
         0,
         "~ CM_PPPEntries/Dial-up/Phone: +100 -> +2\n",
         ""},
        {"get --json names the parameter as the store spells it",
         {"--json", "get", "gprs", "internet", "devspecificcellular.gprsinfoaccesspointname"},
         0,
         "{\"collection\": \"CM_GPRSEntries\", \"entry\": \"Internet\", \"parameter\": "
         "\"DevSpecificCellular.GPRSInfoAccessPointName\", \"value\": \"internet.test\"}\n",
         ""},
        {"get through an entry, a group and a parm in another case",
         {"get", "gprs", "INTERNET", "devspecificcellular.gprsinfoaccesspointname"},
         0,
         "internet.test\n",
         ""},
        {"clone of an entry in another case",
         {"clone", "ppp", "DIAL-UP", "Copy"},
         0,
         "+ CM_PPPEntries/Copy\n+ CM_PPPEntries/Copy/Phone: +100\n",
         "cmquery: the copy has no password (secrets are not read back); set it with: cmquery "
         "set ppp Copy password -\n"},

        {"show -t quotes where the plain name reads otherwise",
         {"-t", "show", "networks", "The Internet"},
         0,
         "DestId:{1}\nDesc.0409:Internet\nDesc.'0409':nested\n",
         ""},

        // export
        {"export of named collections",
         {"export", "ppp", "mappings"},
         0,
         std::string(kDeclaration) +
             "<wap-provisioningdoc>\n"
             "  <characteristic type=\"CM_PPPEntries\">\n"
             "    <characteristic type=\"Dial-up\">\n"
             "      <parm name=\"Phone\" value=\"+100\" datatype=\"string\"/>\n"
             "    </characteristic>\n"
             "  </characteristic>\n"
             "  <characteristic type=\"CM_Mappings\">\n"
             "    <characteristic type=\"0\">\n"
             "      <parm name=\"Pattern\" value=\"*://*.test\"/>\n"
             "    </characteristic>\n"
             "    <characteristic type=\"1\">\n"
             "      <parm name=\"Pattern\" value=\"*://*\"/>\n"
             "    </characteristic>\n"
             "  </characteristic>\n"
             "</wap-provisioningdoc>\n",
         "cmquery: 1 password was left out (the device never gives them): "
         "CM_PPPEntries/Dial-up/password\n"},
        {"export of an empty collection and escaped values",
         {"export", "proxy", "networks"},
         0,
         std::string(kDeclaration) +
             "<wap-provisioningdoc>\n"
             "  <characteristic type=\"CM_ProxyEntries\"/>\n"
             "  <characteristic type=\"CM_Networks\">\n"
             "    <characteristic type=\"The Internet\">\n"
             "      <parm name=\"DestId\" value=\"{1}\"/>\n"
             "      <parm name=\"Desc.0409\" value=\"Internet\"/>\n"
             "      <characteristic type=\"Desc\">\n"
             "        <parm name=\"0409\" value=\"nested\"/>\n"
             "      </characteristic>\n"
             "    </characteristic>\n"
             "    <characteristic type=\"Work\">\n"
             "      <parm name=\"'quoted\" value=\"leading quote\"/>\n"
             "      <characteristic type=\"A.B\">\n"
             "        <parm name=\"C\" value=\"in a dotted group\"/>\n"
             "      </characteristic>\n"
             "      <characteristic type=\"A\">\n"
             "        <parm name=\"B.C\" value=\"dotted in A\"/>\n"
             "      </characteristic>\n"
             "    </characteristic>\n"
             "    <characteristic type=\"Notes\">\n"
             "      <parm name=\"Note\" value=\"a&amp;b &lt;&quot;c&quot;&gt;&#xA;&#x9;\xEF\x80\x80"
             "end\"/>\n"
             "      <parm name=\"p.\" value=\"dot last\"/>\n"
             "      <parm name=\".p\" value=\"dot first\"/>\n"
             "    </characteristic>\n"
             "  </characteristic>\n"
             "</wap-provisioningdoc>\n",
         ""},
        {"export of a type the device lacks",
         {"export", "gprs", "CM_Nothing"},
         10,
         "",
         "cmquery: the device has no characteristic of type \"CM_Nothing\" (Failed to read the "
         "settings: CFGMGR_E_ENTRY_NOT_FOUND, 0x80042004, in CMQuery::SendConfigDocument)\n"
         "  CM_Nothing: the device has no characteristic of type \"CM_Nothing\"\n"},

        // apply
        {"apply of a change and a query", {"apply", doc}, 0, kChangeAndQueryOut, ""},
        {"apply of every element of the vocabulary, answered after the changes before them",
         {"apply", Path("nested-queries.xml")},
         0,
         "- CM_PPPEntries/Dial-up/Phone: +100\n"
         "- CM_Mappings/0\n- CM_Mappings/0/Pattern: *://*.test\n"
         "- CM_Mappings/1\n- CM_Mappings/1/Pattern: *://*\n"
         "- CM_Networks/Work\n- CM_Networks/Work/'quoted: leading quote\n"
         "- CM_Networks/Work/A.B\n- CM_Networks/Work/A.B/C: in a dotted group\n"
         "- CM_Networks/Work/A\n- CM_Networks/Work/A/B.C: dotted in A\n"
         "<wap-provisioningdoc>\n"
         "  <characteristic type=\"CM_GPRSEntries\">\n"
         "    <characteristic type=\"Internet\">\n"
         "      <parm name=\"UserName\" value=\"alice\"/>\n"
         "      <noparm name=\"Nope\"/>\n"
         "      <characteristic type=\"DevSpecificCellular\">\n"
         "        <parm name=\"GPRSInfoAccessPointName\" value=\"internet.test\"/>\n"
         "      </characteristic>\n"
         "    </characteristic>\n"
         "  </characteristic>\n"
         "  <characteristic type=\"CM_PPPEntries\">\n"
         "    <characteristic type=\"Dial-up\">\n"
         "      <parm name=\"password\" value=\"********\"/>\n"
         "    </characteristic>\n"
         "  </characteristic>\n"
         "  <characteristic type=\"CM_Networks\">\n"
         "    <nocharacteristic type=\"Work\"/>\n"
         "  </characteristic>\n"
         "  <characteristic type=\"CM_Mappings\"/>\n"
         "</wap-provisioningdoc>\n",
         ""},
        {"apply of queries at mixed depths, answered in order with only the groups above them",
         {"apply", Path("mixed-queries.xml")},
         0,
         "~ CM_Networks/The Internet/DestId: {1} -> {2}\n"
         "<wap-provisioningdoc>\n"
         "  <characteristic type=\"CM_Networks\">\n"
         "    <characteristic type=\"The Internet\">\n"
         "      <characteristic type=\"Desc\">\n"
         "        <parm name=\"0409\" value=\"nested\"/>\n"
         "      </characteristic>\n"
         "      <parm name=\"DestId\" value=\"{2}\"/>\n"
         "    </characteristic>\n"
         "    <characteristic type=\"Work\">\n"
         "      <characteristic type=\"A\">\n"
         "        <parm name=\"B.C\" value=\"dotted in A\"/>\n"
         "      </characteristic>\n"
         "    </characteristic>\n"
         "  </characteristic>\n"
         "  <characteristic type=\"CM_PPPEntries\">\n"
         "    <characteristic type=\"Dial-up\">\n"
         "      <parm name=\"Phone\" value=\"+100\" datatype=\"string\"/>\n"
         "    </characteristic>\n"
         "  </characteristic>\n"
         "</wap-provisioningdoc>\n",
         ""},
        {"apply of a file that is not there",
         {"apply", Path("none.xml")},
         1,
         "",
         "cmquery: cannot open " + Path("none.xml") + ": No such file or directory\n"},
        {"apply of text that is no XML",
         {"apply", Path("broken.xml")},
         1,
         "",
         "cmquery: " + Path("broken.xml") + " is not well-formed XML\n"},
        {"apply of text that is not UTF-8",
         {"apply", Path("latin1.xml")},
         1,
         "",
         "cmquery: " + Path("latin1.xml") + " is not UTF-8 text\n"},
    };
}

// Keeps the newline, so "a\nb" gives "a\n": find returns 1 and two characters are taken. Text
// without a newline gives an empty string, because npos + 1 wraps to 0; such an error text
// therefore fails against an expected line instead of passing by accident.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

// Runs each row as a real process and compares status and both streams. Rows that must fail also
// have to leave the store equal to the snapshot taken just before the run.
TEST_F(ProvisionTest, EachCommandPrintsAndExitsAsExpectedAndAFailureChangesNothing) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Undoes what the row before it committed, so the expected old values such as +100 hold
        // for each row.
        SeedStore(kProvisionStore);
        const StoreFile before = ReadStore(Store());
        const Outcome got = RunBinary(c.args);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.out);
        // A wrong command line prints the usage after its message. Cutting it here keeps the rows
        // free of the usage text, so a change to the help does not touch them.
        EXPECT_EQ(c.status == 2 ? FirstLine(got.err) : got.err, c.err);
        // The check is left out for successful rows because many of them are meant to change the
        // store.
        if (c.status != 0) {
            EXPECT_TRUE(ReadStore(Store()) == before) << "a failed run changed the store";
        }
    }
}

// The same cases in this process: what they leave behind is checked.
TEST_F(ProvisionTest, EachCommandLeaksNothingInProcess) {
    // Status and output are compared again, so that a run which stopped early for another reason
    // does not count as one without leaks. The error text is left to the test that runs the
    // binary.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        SeedStore(kProvisionStore);
        // The store is named on the command line here, ahead of the command.
        std::vector<std::string> args = {"--store", Store()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Taken after the store is seeded and directly before the run, so the difference belongs
        // to the run alone. Comparing with this count and not with zero allows for objects that
        // were alive before.
        const devplatform::LiveCounts live = devplatform::Live();
        const Outcome got = RunInProcess(args);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.out);
        // The counts have to return to the same numbers on failing rows too, which covers the
        // error paths. The description of what is still alive is printed only when they differ.
        EXPECT_EQ(devplatform::Live(), live) << devplatform::Describe(devplatform::Live());
    }
}

TEST_F(ProvisionTest, ExportReadsEveryTypeInOneAnswer) {
    // The run below gets no --store, so it works on this memory store in the same process, where
    // the exchange counter can be read.
    ASSERT_EQ(devplatform::UseMemoryStore(kProvisionStore), S_OK);
    // The counter is read before and after, and the difference is what counts; exchanges made
    // earlier in this process do not matter.
    const uint64_t before = devplatform::ExchangeCount();
    const Outcome got = RunInProcess({"export"});
    EXPECT_EQ(got.status, 0) << got.err;
    // The query object's own question, then one document asking for all six.
    EXPECT_EQ(devplatform::ExchangeCount() - before, 2u);
    // Vendor_Extra is not one of the named collections. Finding it shows that a bare export also
    // covers the other types the device holds, within the two exchanges counted above.
    EXPECT_NE(got.out.find("<characteristic type=\"Vendor_Extra\">"), std::string::npos);
}

// Covers "-" as the operand of apply. The document and the expected output are the ones used for
// the file, so both ways in must behave alike.
TEST_F(ProvisionTest, ApplyReadsTheStandardInput) {
    ChildIo io;
    io.input = kChangeAndQuery;
    const Outcome got = RunBinary({"apply", "-"}, {}, io);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, kChangeAndQueryOut);
    // A second process reads the value back, which shows that the change reached the store and was
    // not merely reported.
    EXPECT_EQ(RunBinary({"get", "ppp", "Dial-up", "Phone"}).out, "+200\n");
}

TEST_F(ProvisionTest, ARefusedDocumentNamesEachFailingElementAndChangesNothing) {
    // Two faults in different collections, with a valid change of Phone ahead of them. The valid
    // change shows that the document is taken as a whole: had it been applied element by element,
    // the store would hold +300.
    WriteFile(Path("refused.xml"), R"(<wap-provisioningdoc>
  <characteristic type="CM_PPPEntries">
    <characteristic type="Dial-up">
      <parm name="Phone" value="+300"/>
      <parm value="no name"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_Networks">
    <characteristic type="Work"><frobnicate/></characteristic>
  </characteristic>
</wap-provisioningdoc>)");
    const StoreFile before = ReadStore(Store());
    const Outcome got = RunBinary({"apply", Path("refused.xml")});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // The first line tells the first failing element along with the error code; the indented lines
    // then name each failing element by its path. A parm without a name has nothing to show at the
    // end of its path, so the element's own name "parm" stands there.
    EXPECT_EQ(got.err, "cmquery: a parm without \"name\" in characteristic \"Dial-up\" (Failed to "
                       "submit the changes: CFGMGR_E_BAD_XML, 0x80042009, in "
                       "CMQuery::SendConfigDocument)\n"
                       "  CM_PPPEntries/Dial-up/parm: a parm without \"name\" in characteristic "
                       "\"Dial-up\"\n"
                       "  CM_Networks/Work/frobnicate: element \"frobnicate\" is not allowed in "
                       "characteristic \"Work\"\n");
    EXPECT_TRUE(ReadStore(Store()) == before);
}

// Reads in binary mode so that the bytes reach the store as they are on disk. A file that cannot
// be opened gives an empty string and no error here, so the failure shows up later, in what the
// caller checks.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Ties the two data files to each other: the update has to add one entry, change one that the
// sample holds and ask a query. Whoever edits either file must keep these three true.
TEST_F(ProvisionTest, TheShippedOperatorDocumentAppliesToTheSampleDevice) {
    // CMUTILS_DATA_DIR must be a string literal, because it is joined to the file name by placing
    // the two side by side.
    SeedStore(ReadWhole(CMUTILS_DATA_DIR "/sample-device.xml"));
    const Outcome got = RunBinary({"apply", "--dry-run", CMUTILS_DATA_DIR "/operator-update.xml"});
    EXPECT_EQ(got.status, 0) << got.err;
    // rfind with position 0 can match at the start only, so this asks whether the output begins
    // with the line, which makes the new entry the first change printed.
    EXPECT_EQ(got.out.rfind("+ CM_GPRSEntries/Operator Roaming\n", 0), 0u) << got.out;
    EXPECT_NE(got.out.find("~ CM_ProxyEntries/Work Proxy/Proxy: "), std::string::npos);
    // The newline in front requires something before the answer, so the changes come first. The
    // answer has to open with CM_Networks.
    EXPECT_NE(got.out.find("\n<wap-provisioningdoc>\n  <characteristic type=\"CM_Networks\">\n"),
              std::string::npos);
}

// A round trip: export, apply to an empty device, export again. Equality of the two texts covers
// order, nesting, escapes and attributes such as datatype in one comparison, without spelling the
// document out.
TEST_F(ProvisionTest, ExportThenApplyOntoAnEmptyDeviceGivesTheSameDocument) {
    const Outcome first = RunBinary({"export"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The note is on the error stream, so that the output remains a document that can be applied
    // as it is. Both spellings, Password and password, count as secrets.
    EXPECT_EQ(first.err, "cmquery: 2 passwords were left out (the device never gives them): "
                         "CM_GPRSEntries/Internet/Password, CM_PPPEntries/Dial-up/password\n");
    // The mask is looked for as well as the two secrets. Were it exported as a value, applying the
    // document would store eight asterisks as the password.
    for (const char* secret : {"provision-secret-1", "provision-secret-2", "********"})
        EXPECT_EQ(first.out.find(secret), std::string::npos) << secret;
    // Every collection, then the other types in the store's order.
    EXPECT_LT(first.out.find("CM_Networks"), first.out.find("Vendor_Extra"));

    WriteFile(Path("exported.xml"), first.out);
    // An empty document as the store means that whatever the second export finds came from the
    // applied file.
    SeedStore("<wap-provisioningdoc/>");
    const Outcome applied = RunBinary({"apply", Path("exported.xml")});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_NE(applied.out.find("+ Vendor_Extra/Knob/Level: 3\n"), std::string::npos);
    const Outcome second = RunBinary({"export"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
    // The value went through escaping and parsing twice. The newline and the tab are shown as \n
    // and \t, while U+F000 comes out as its three UTF-8 bytes. The literal is split before "end"
    // because 'e' is a hexadecimal digit and would otherwise be read as part of the last escape.
    EXPECT_EQ(RunBinary({"get", "networks", "Notes", "Note"}).out, "a&b <\"c\">\\n\\t\xEF\x80\x80"
                                                                   "end\n");
    EXPECT_NE(RunBinary({"get", "gprs", "Internet", "Password"}).status, 0)
        << "a password that was never exported was set";
}

// Seven entries with one password each, two more than the note names. The expected text lists E0
// to E4 and counts the rest: 7 - 5 = 2.
TEST_F(ProvisionTest, TheNoteOnPasswordsLeftOutNamesTheFirstFive) {
    std::string store = "<wap-provisioningdoc><characteristic type=\"CM_PPPEntries\">";
    for (int i = 0; i < 7; ++i)
        store += "<characteristic type=\"E" + std::to_string(i) +
                 "\"><parm name=\"Password\" value=\"s\"/></characteristic>";
    // The pieces above leave the collection and the root open; both are closed here.
    SeedStore(store + "</characteristic></wap-provisioningdoc>");
    const Outcome got = RunBinary({"export", "ppp"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "cmquery: 7 passwords were left out (the device never gives them): "
                       "CM_PPPEntries/E0/Password, CM_PPPEntries/E1/Password, "
                       "CM_PPPEntries/E2/Password, CM_PPPEntries/E3/Password, "
                       "CM_PPPEntries/E4/Password and 2 more\n");
}

// For each command, a dry run and then the real run on the same store. The dry run must print just
// what the real one prints and leave the file alone.
TEST_F(ProvisionTest, DryRunOfEveryChangingCommandLeavesTheStoreByteIdentical) {
    // Each row needs at least two words: the first is the command, after which --dry-run is
    // inserted, and both appear in the trace.
    const std::vector<std::vector<std::string>> changes = {
        {"add", "ppp", "New", "Phone", "+1", "Modem.Speed", "9600"},
        {"delete", "networks", "Work", "Notes"},
        {"delete", "gprs", "Internet"},
        {"set", "networks", "The Internet", "Desc.'0409'", "x"},
        {"apply", Path("change-and-query.xml")},
    };
    for (const std::vector<std::string>& args : changes) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        SeedStore(kProvisionStore);
        const StoreFile before = ReadStore(Store());
        std::vector<std::string> dryArgs = args;
        // Position 1 is directly after the command name, so "set networks ..." becomes "set
        // --dry-run networks ...".
        dryArgs.insert(dryArgs.begin() + 1, "--dry-run");
        const Outcome dry = RunBinary(dryArgs);
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(dry.err, "cmquery: dry run: nothing was committed\n");
        EXPECT_TRUE(ReadStore(Store()) == before) << "the dry run touched the store";
        // The store is not seeded again, since the check above has shown that it is still as it
        // was. Both runs therefore start from the same state and their outputs can be compared.
        const Outcome real = RunBinary(args);
        EXPECT_EQ(real.status, 0) << real.err;
        // Without this, two empty outputs would count as equal below.
        EXPECT_NE(real.out, "");
        EXPECT_EQ(dry.out, real.out);
        // Shows that the real run did change the contents, so the unchanged store after the dry
        // run means something for this command.
        EXPECT_NE(ReadStore(Store()).bytes, before.bytes);
    }
}

// "NAME:VALUE" with ':' and '\' escaped: the name as written, unescaped.
std::string TerseName(const std::string& line) {
    std::string name;
    // A backslash makes the body step onto the next character and take it as it is, so an escaped
    // colon does not end the name. For a\:b:c the loop takes 'a', then ':' by way of the
    // backslash, then 'b', and stops at the second colon with "a:b". A backslash at the very end
    // of the line is kept as a plain character.
    for (size_t i = 0; i < line.size() && line[i] != ':'; ++i)
        name += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
    return name;
}

// Joins three commands: list gives the entries, show -t gives the names, and each name goes back
// into get unchanged. Quoting must therefore be right wherever a plain name would be read
// differently, as with Desc.'0409' and 'A.B'.C.
TEST_F(ProvisionTest, EveryNameShowPrintsIsOneGetReadsBack) {
    const Outcome entries = RunBinary({"list", "networks"});
    ASSERT_EQ(entries.status, 0);
    std::istringstream names(entries.out);
    // Counts rows over all entries and is checked at the end. If list or show printed nothing, the
    // loops would compare nothing and the test would pass without it.
    size_t lines = 0;
    for (std::string entry; std::getline(names, entry);) {
        if (entry == "Notes")
            continue; // its value spans lines
        const Outcome shown = RunBinary({"-t", "show", "networks", entry});
        std::istringstream rows(shown.out);
        for (std::string row; std::getline(rows, row); ++lines) {
            const std::string name = TerseName(row);
            SCOPED_TRACE(entry + " " + name);
            const Outcome got = RunBinary({"get", "networks", entry, name});
            EXPECT_EQ(got.status, 0) << got.err;
            // The output of get ends with a newline that getline removed from the row, hence the
            // one added on the right. The comparison uses the unescaped name, which works because
            // the names in these two entries hold no colon and no backslash.
            EXPECT_EQ(name + ":" + got.out, row + "\n");
        }
    }
    // Three rows from The Internet (DestId and the two readings of Desc.0409) and three from Work.
    // A parm added to either entry in kProvisionStore changes this number.
    EXPECT_EQ(lines, 6u);
}

// A lock of the test's own on the file the changing runs take turns on.
class HeldLock {
public:
    // Creates the lock file if no run has made it yet. O_CLOEXEC keeps the descriptor out of the
    // programs the test starts; an flock lives as long as a descriptor of the same open file does,
    // so an inherited copy could hold the lock beyond this object.
    explicit HeldLock(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // LOCK_NB makes the attempt return at once, so a lock held elsewhere shows as held() being
        // false instead of hanging the test.
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor releases the lock, so the end of the enclosing block is the moment
    // when other runs may go on.
    ~HeldLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would share the descriptor, and the first of the two to be destroyed would close it
    // and give up the lock under the other.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // To be asserted right after construction: if the lock was not taken, the runs that should
    // find the store busy would simply succeed.
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// First with the lock held by the test, then with it released. The held part separates what has to
// wait, a real change, from what must answer at once: wrong input, reads and dry runs.
TEST_F(ProvisionTest, AChangingRunWaitsForTheStoreAndGivesUpClearly) {
    // Short enough to keep the test quick, yet the run still has to wait and give up. The number
    // appears again in the expected message.
    const std::map<std::string, std::string> shortWait = {{"CMUTILS_LOCK_WAIT_MS", "50"}};
    const std::vector<std::string> set = {"set", "ppp", "Dial-up", "Phone", "+9"};
    {
        // Lives in a block of its own, so that the lock is gone before the same command is tried
        // again below.
        HeldLock other(LockPath());
        ASSERT_TRUE(other.held());
        const StoreFile before = ReadStore(Store());
        const Outcome busy = RunBinary(set, shortWait);
        // A status of its own, apart from 1, lets a caller tell a busy store, where trying again
        // makes sense, from a request that was refused. The concurrency test relies on this too.
        EXPECT_EQ(busy.status, 3);
        EXPECT_EQ(busy.out, "");
        EXPECT_EQ(busy.err, "cmquery: another cmquery run kept the store " + Store() +
                                " for more than 50 ms; nothing was changed, try again\n");
        EXPECT_TRUE(ReadStore(Store()) == before);
        // What is wrong with the command line or its document is said
        // without waiting for the store.
        EXPECT_EQ(RunBinary({"apply", Path("none.xml")}, shortWait).status, 1);
        // The missing VALUE gives 2 and not 3, so the command line is checked before the turn is
        // asked for.
        EXPECT_EQ(RunBinary({"add", "ppp", "New", "Phone"}, shortWait).status, 2);
        // Reads and dry runs change nothing and need no turn.
        EXPECT_EQ(RunBinary({"get", "ppp", "Dial-up", "Phone"}, shortWait).out, "+100\n");
        std::vector<std::string> dry = set;
        dry.insert(dry.begin() + 1, "--dry-run");
        EXPECT_EQ(RunBinary(dry, shortWait).status, 0);
        // The same dry run, asked for through the environment and without the option. It must be
        // recognised before the lock is wanted, or this run would end with 3 like the first.
        std::map<std::string, std::string> dryByEnvironment = shortWait;
        dryByEnvironment["CMUTILS_DRY_RUN"] = "1";
        const Outcome dryRun = RunBinary(set, dryByEnvironment);
        EXPECT_EQ(dryRun.status, 0) << dryRun.err;
        EXPECT_EQ(dryRun.out, "~ CM_PPPEntries/Dial-up/Phone: +100 -> +9\n");
    }
    const Outcome done = RunBinary(set, shortWait);
    EXPECT_EQ(done.status, 0) << done.err;
    // The old value is still +100, so neither the run that gave up nor the two dry runs had stored
    // +9.
    EXPECT_EQ(done.out, "~ CM_PPPEntries/Dial-up/Phone: +100 -> +9\n");

    // The lock is free at this point, so the failure comes from the setting alone: a wait that is
    // no number is refused and not replaced by a default.
    const Outcome bad = RunBinary(set, {{"CMUTILS_LOCK_WAIT_MS", "soon"}});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "cmquery: CMUTILS_LOCK_WAIT_MS is no number of milliseconds\n");
}

// The lock is named escaped, as every path the tool prints is.
TEST_F(ProvisionTest, ALockThatCannotBeOpenedIsNamedEscaped) {
    // The folder name holds an escape character that starts a terminal colour sequence. Printed
    // raw in a message it would act on the terminal.
    const std::string folder = Path("x\x1b[31mRED");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string store = folder + "/s.xml";
    ASSERT_EQ(rename(Store().c_str(), store.c_str()), 0);
    // A link stands where the lock file belongs. The expected text is the system's message for
    // ELOOP, which open gives for a single link like this one when it is told not to follow links.
    // A lock opened without that flag would fail this test.
    ASSERT_EQ(symlink("elsewhere", (store + ".cmquery-lock").c_str()), 0);
    const Outcome got = RunBinary({"--store", store, "set", "ppp", "Dial-up", "Phone", "+9"});
    EXPECT_EQ(got.status, 1);
    // The one escape byte has to appear as the four characters \x1b, while the rest of the path
    // stays as it is.
    EXPECT_EQ(got.err, "cmquery: cannot open the lock " + Path("x\\x1b[31mRED") +
                           "/s.xml.cmquery-lock: Too many levels of symbolic links\n");
}

// The concurrency run: each worker sets its own parm to v1..v50 in turn.
struct Worker {
    // Entry and parm together are unique for each worker. Several workers may share an entry, but
    // no two write the same parm, so each can predict the old value its next change will report.
    std::string entry;
    std::string parm;
};

// What a worker keeps of each run. The workers are separate processes and cannot add to the
// parent's memory, so these travel through a file.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Results travel from a worker process as "STATUS OUTLEN ERRLEN\n" and the
// bytes.
void WriteResults(const std::string& path, const std::vector<RunResult>& results) {
    // The sizes in front let the texts hold newlines or digits without escaping. A run with status
    // 0, five bytes of output and no error text becomes "0 5 0\n" and those five bytes, and the
    // next header follows directly. Binary mode keeps the sizes equal to the bytes written.
    std::ofstream file(path, std::ios::binary);
    for (const RunResult& r : results)
        file << r.status << ' ' << r.out.size() << ' ' << r.err.size() << '\n' << r.out << r.err;
}

std::vector<RunResult> ReadResults(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<RunResult> results;
    RunResult r;
    size_t outSize = 0, errSize = 0;
    // The numbers are read as text, then get() takes exactly the one newline, so that the reads
    // below begin at the first byte of the output even if that is a blank. The loop ends at the
    // end of the file or at a header that does not parse. A missing file gives an empty list,
    // which the caller's check of the count reports.
    while (file >> r.status >> outSize >> errSize && file.get() == '\n') {
        // The strings must have their full size before the reads, which write straight into their
        // storage.
        r.out.assign(outSize, '\0');
        r.err.assign(errSize, '\0');
        file.read(&r.out[0], static_cast<std::streamsize>(outSize));
        file.read(&r.err[0], static_cast<std::streamsize>(errSize));
        results.push_back(r);
    }
    return results;
}

// Eight processes change one store at the same time. A change can get lost when two runs read the
// store, each edit their own copy and write it back; the second write then drops the first one's
// change. Every success must therefore report as its old value what the same worker stored last,
// and the last value must be in the store at the end.
TEST_F(ProvisionTest, ConcurrentChangingRunsLoseNoChange) {
    const int kRuns = 50;
    // Four workers on entries of their own, four on parms of one entry.
    std::vector<Worker> workers;
    // Both kinds of neighbour are covered: entries 0 to 3 have one parm each, and the entry Shared
    // holds Value4 to Value7. All start at v0, which later stands for "never changed".
    std::string store = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">";
    for (int w = 0; w < 4; ++w) {
        workers.push_back({"Entry " + std::to_string(w), "Value"});
        store += "<characteristic type=\"Entry " + std::to_string(w) +
                 "\"><parm name=\"Value\" value=\"v0\"/></characteristic>";
    }
    store += "<characteristic type=\"Shared\">";
    for (int w = 4; w < 8; ++w) {
        workers.push_back({"Shared", "Value" + std::to_string(w)});
        store += "<parm name=\"Value" + std::to_string(w) + "\" value=\"v0\"/>";
    }
    SeedStore(store + "</characteristic></characteristic></wap-provisioningdoc>");

    // A starting gate. Nothing is ever written to the pipe; the workers wait for its end of file,
    // which comes when the last write end is closed.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    // Nothing buffered is written again by the workers.
    std::fflush(nullptr);
    std::vector<pid_t> pids;
    for (size_t w = 0; w < workers.size(); ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            // A worker that kept its own copy of the write end would wait for itself, because read
            // reports the end of file only when no write end is left open.
            close(gate[1]);
            char ignored;
            // Every worker starts when the gate closes.
            while (read(gate[0], &ignored, 1) > 0) {
            }
            std::vector<RunResult> results;
            for (int i = 1; i <= kRuns; ++i) {
                const Outcome o = RunBinary(
                    {"set", "gprs", workers[w].entry, workers[w].parm, "v" + std::to_string(i)});
                // Failures are recorded as well and are not tried again. The parent judges them,
                // since a failed assertion in this process would not reach its results.
                results.push_back({o.status, o.out, o.err});
            }
            WriteResults(Path("results." + std::to_string(w)), results);
            // Leaves without running destructors, exit handlers or the rest of the test framework,
            // which belong to the parent. The worker would otherwise go on through the tests as a
            // second copy. The results are already on disk, as the stream in WriteResults closes
            // when that function returns.
            _exit(0);
        }
        // Reached by the parent alone, since the worker has left by now. A failed fork returns -1
        // and is caught here.
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    close(gate[0]);
    // This opens the gate: the workers have closed their own copies, so closing the parent's ends
    // their reads and they start together. It has to come before the waiting below, or neither
    // side would move.
    close(gate[1]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A worker killed by a signal, or one that ended in any other way than its own _exit(0),
        // stops the test here before its results are read.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    for (size_t w = 0; w < workers.size(); ++w) {
        const Worker& worker = workers[w];
        SCOPED_TRACE(worker.entry + "/" + worker.parm);
        const std::vector<RunResult> results = ReadResults(Path("results." + std::to_string(w)));
        // Needed before the loop below, which indexes the list up to kRuns - 1.
        ASSERT_EQ(results.size(), static_cast<size_t>(kRuns));
        // A run that succeeded changed its own parm from the value the last
        // successful run left, and nothing else.
        std::string last = "v0";
        for (int i = 1; i <= kRuns; ++i) {
            const RunResult& r = results[i - 1];
            const std::string value = "v" + std::to_string(i);
            if (r.status == 0) {
                // Suppose runs 1 and 2 succeed, run 3 gives up and run 4 succeeds: the outputs
                // must be v0 -> v1, v1 -> v2 and then v2 -> v4. A run 4 that reported v1 or v3 as
                // the old value would show a lost change or one made by a run that said it had
                // failed.
                EXPECT_EQ(r.out, "~ CM_GPRSEntries/" + worker.entry + "/" + worker.parm + ": " +
                                     last + " -> " + value + "\n");
                last = value;
                continue;
            }
            // Giving up after the wait is the one failure allowed, as eight workers compete for a
            // single store. It leaves the expected old value as it was.
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_EQ(r.err.rfind("cmquery: another cmquery run kept the store", 0), 0u) << r.err;
        }
        // If each run had given up, the checks above would have passed without a single change
        // being tested.
        EXPECT_NE(last, "v0") << "no run of this worker ever had the store";
        // The old values cover each worker's changes up to its last one; this covers the last,
        // which no later run of the same worker reports. For the workers on Shared it also shows
        // that their neighbours did not write an older copy of the entry over it.
        const Outcome stored = RunBinary({"get", "gprs", worker.entry, worker.parm});
        EXPECT_EQ(stored.out, last + "\n") << "a change reported done is not in the store";
    }
}

} // namespace
