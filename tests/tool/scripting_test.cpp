// The built cmquery as scripts and terminals meet it: escaped foreign text,
// terse and JSON forms, exit statuses, secrets from stdin, write errors,
// hints a shell can run, and the settings it reports on.
#include "tool_fixture.h"

#include "support/child_command.h"

#include <arguments.h>
#include <command_table.h>
#include <escape.h>
#include <json.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <utmp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// An entry name with a line break, a value with a backslash, one with a C1
// control (CSI) and a tab, an empty one and one that is two double quotes.
const char kForeignStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Line&#10;Break">
      <parm name="UserName" value="a\b"/>
      <parm name="Note" value="&#x9B;31mred&#9;tab"/>
      <parm name="Domain" value=""/>
      <parm name="Quotes" value="&quot;&quot;"/>
      <parm name="Password" value="foreign-secret"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

// The name as an argument carries it, with a real newline where the XML has a character reference.
// The expected output shows it as the two characters backslash and n.
const char kLineBreak[] = "Line\nBreak";

// Adds helpers to ToolTest but no state. Parsed and ShellOutput let python3 and a shell judge the
// tool's output, and HoldsControl checks what a terminal would receive.
class ScriptingTest : public ToolTest {
protected:
    // The JSON text as python3's json module reads it, written back with
    // sorted keys; "parse error" when it does not read it.
    std::string Parsed(const std::string& json) const {
        // The JSON goes through a file, so its quotes and backslashes never meet the shell. The
        // path itself is put into the command unquoted, so it must hold no space or shell
        // character.
        WriteFile(Path("json"), json);
        const std::string command =
            "python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])), "
            "sort_keys=True))' " +
            Path("json") + " 2>/dev/null || echo parse error";
        return ShellOutput(command);
    }

    // What a shell command prints on stdout.
    static std::string ShellOutput(const std::string& command) {
        // The text stays empty when the pipe cannot be opened, and the command's exit status is
        // dropped. Callers must therefore judge by the text alone.
        std::string text;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char chunk[4096];
            // Appends by count and not as a C string, so zero bytes and invalid UTF-8 arrive
            // unchanged. The loop ends when fread returns 0, which is at the end of the output or
            // on an error.
            for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
                text.append(chunk, n);
            pclose(pipe);
        }
        return text;
    }

    // The bytes a terminal would act on: C0 controls but newline (and tab
    // where `tabs`), DEL, and UTF-8 encoded C1 controls.
    static bool HoldsControl(const std::string& text, bool tabs) {
        for (size_t i = 0; i < text.size(); ++i) {
            // Plain char may be signed, and then 0x9B would be negative and count as less than
            // 0x20. The cast keeps bytes from 0x80 up out of the C0 test.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 && c != '\n' && !(tabs && c == '\t')) || c == 0x7F)
                return true;
            // The mask keeps the top three bits, so 0x80 to 0x9F match. For C2 9B, 9B & E0 is 80,
            // a control; for C2 A9, A9 & E0 is A0, a printable character. The size check keeps a
            // final C2 from reading past the end.
            if (c == 0xC2 && i + 1 < text.size() &&
                (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
                return true;
        }
        return false;
    }
};

TEST_F(ScriptingTest, ForeignTextReachesNoTerminalRaw) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    // The aligned form shows an empty value as two double quotes, so a value that really is two
    // double quotes is shown as \x22\x22 to stay distinct. The terse form prints nothing for the
    // empty value and can leave the real quotes as they are. An empty `out` means that only the
    // control check applies.
    const std::vector<Case> cases = {
        {"list", {"list", "gprs"}, "Line\\nBreak\n"},
        {"show aligned",
         {"show", "gprs"},
         "Line\\nBreak\n"
         "  UserName  a\\\\b\n"
         "  Note      \\xc2\\x9b31mred\\ttab\n"
         "  Domain    \"\"\n"
         "  Quotes    \\x22\\x22\n"
         "  Password  ********\n"},
        {"show terse",
         {"-t", "show", "gprs", kLineBreak},
         "UserName:a\\\\b\nNote:\\xc2\\x9b31mred\\ttab\nDomain:\nQuotes:\"\"\nPassword:********\n"},
        {"get aligned", {"get", "gprs", kLineBreak, "Note"}, "\\xc2\\x9b31mred\\ttab\n"},
        {"get empty aligned", {"get", "gprs", kLineBreak, "Domain"}, "\"\"\n"},
        {"get empty terse", {"get", "-t", "gprs", kLineBreak, "Domain"}, "\n"},
        {"get backslash terse", {"get", "-t", "gprs", kLineBreak, "UserName"}, "a\\\\b\n"},
        {"xml", {"show", "--xml", "gprs", kLineBreak}, ""},
        {"change listing aligned",
         {"set", "--dry-run", "gprs", kLineBreak, "Note", "plain", "Domain", "x\\y"},
         "~ CM_GPRSEntries/Line\\nBreak/Note: \\xc2\\x9b31mred\\ttab -> plain\n"
         "~ CM_GPRSEntries/Line\\nBreak/Domain: \"\" -> x\\\\y\n"},
        {"change listing terse",
         {"-t", "set", "--dry-run", "gprs", kLineBreak, "Note", "plain", "Domain", "x\\y"},
         "~\tCM_GPRSEntries/Line\\nBreak/Note\t\\xc2\\x9b31mred\\ttab\tplain\n"
         "~\tCM_GPRSEntries/Line\\nBreak/Domain\t\tx\\\\y\n"},
        {"missing parameter", {"get", "gprs", kLineBreak, "Nope"}, ""},
        {"export and its note of the password left out", {"export", "gprs"}, ""},
        {"export as JSON", {"export", "--json", "gprs"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeedStore(kForeignStore);
        const Outcome got = RunBinary(c.args);
        // Tabs are let through only where -t comes first, because the terse change listing
        // separates its fields with them. The cases that give -t after the command are held to the
        // stricter rule, and so is stderr in every case.
        EXPECT_FALSE(HoldsControl(got.out, c.args[0] == "-t")) << got.out;
        EXPECT_FALSE(HoldsControl(got.err, false)) << got.err;
        if (!c.out.empty()) {
            EXPECT_EQ(got.out, c.out);
        }
        // XML has its own escape, the character reference, so the control and the tab must appear
        // in that form and not with backslashes. Reading args[1] needs at least two words in every
        // case.
        if (c.args[1] == "--xml") {
            EXPECT_NE(got.out.find("value=\"&#x9B;31mred&#x9;tab\""), std::string::npos) << got.out;
        }
    }
}

// A byte outside a valid UTF-8 sequence could be a C1 control to a
// terminal (0x9B is CSI), so it never reaches one raw; JSON stays Unicode.
TEST_F(ScriptingTest, BytesThatAreNoUtf8AreShownAsBytes) {
    const struct {
        const char* name;
        std::string text;
        std::string escaped;
        std::string json;
        std::string shell;
    } cases[] = {
        {"lone CSI and 0xFF", "x\x9b\x32J\xff", "x\\x9b2J\\xff", "\"x\\ufffd2J\\ufffd\"",
         "$'x\\x9b2J\\xff'"},
        {"lone continuation bytes", "\x80\x9f", "\\x80\\x9f", "\"\\ufffd\\ufffd\"",
         "$'\\x80\\x9f'"},
        {"overlong forms", "\xc0\x80\xe0\x80\x80", "\\xc0\\x80\\xe0\\x80\\x80",
         "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"", "$'\\xc0\\x80\\xe0\\x80\\x80'"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\ufffd\\ufffd\\ufffd\"",
         "$'\\xed\\xa0\\x80'"},
        {"a cut sequence, then a quote", "\xe2\x82'", "\\xe2\\x82'", "\"\\ufffd\\ufffd'\"",
         "$'\\xe2\\x82\\''"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
         "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", "$'\\xf4\\x90\\x80\\x80'"},
        {"an encoded C1 control", "\xc2\x9b", "\\xc2\\x9b", "\"\\u009b\"", "$'\\xc2\\x9b'"},
        {"valid text stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb6",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb6",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb6\"",
         "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb6'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cmquery::Escaped(c.text), c.escaped);
        EXPECT_EQ(cmquery::JsonString(c.text), c.json);
        EXPECT_EQ(cmquery::ShellWord(c.text), c.shell);
    }
    // The shell gives the very bytes back.
    const std::string text = "x\x9b\x32J\xff\xe2\x82'";
    // The word is run by bash from a file because popen uses sh, which need not know the $'...'
    // form. With '%s' printf adds no newline, so the output can be compared byte for byte.
    WriteFile(Path("word.sh"), "printf '%s' " + cmquery::ShellWord(text) + "\n");
    EXPECT_EQ(ShellOutput("bash " + Path("word.sh")), text);
}

TEST_F(ScriptingTest, TerseChangeListingsHaveFourFieldsALine) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    // The fields are sign, path, old value and new value, with three tabs even where a value is
    // empty. An added parameter leaves the third field empty and a removed one the fourth.
    // Deleting an entry lists the entry itself first, with both values empty, and then its
    // parameter. A changed secret has the same mask on both sides, so only the sign tells that it
    // changed.
    const std::vector<Case> cases = {
        {"changed and added",
         {"-t", "set", "gprs", "Internet", "UserName", "bob", "Extra", "1"},
         "~\tCM_GPRSEntries/Internet/UserName\talice\tbob\n"
         "+\tCM_GPRSEntries/Internet/Extra\t\t1\n"},
        {"removed",
         {"-t", "delete", "proxy", "Office Proxy"},
         "-\tCM_ProxyEntries/Office Proxy\t\t\n"
         "-\tCM_ProxyEntries/Office Proxy/Proxy\tproxy.test:8080\t\n"},
        {"secrets masked",
         {"-t", "set", "gprs", "Internet", "Password", "new-secret-3"},
         "~\tCM_GPRSEntries/Internet/Password\t********\t********\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These runs commit, since none has --dry-run, so each case needs the seeded values back.
        // Without this, the old values in the expected lines would depend on the order of the
        // cases.
        SeedStore();
        const Outcome got = RunBinary(c.args);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, c.out);
    }
}

TEST_F(ScriptingTest, JsonIsOneDocumentWithStableKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string parsed; // as python3 writes it back, keys sorted
    };
    // null and the empty string differ here. An added parameter has a null `old` and a removed one
    // a null `new`, but a removed entry has an empty `old`, since it was there without a value. A
    // set that changes nothing still prints a document, with an empty list.
    const std::vector<Case> cases = {
        {"list",
         {"--json", "list", "gprs"},
         R"({"collection": "CM_GPRSEntries", "entries": ["Internet", "Bob's \"Work\" APN"]})"},
        {"show one entry, secrets masked, nested names dotted",
         {"show", "--json", "gprs", "Internet"},
         R"({"collection": "CM_GPRSEntries", "entries": [{"name": "Internet", "parameters": )"
         R"({"DevSpecificCellular.GPRSInfoAccessPointName": "internet.test", "Domain": "", )"
         R"("Password": "********", "UserName": "alice"}}]})"},
        {"show a collection",
         {"show", "--json", "proxy"},
         R"({"collection": "CM_ProxyEntries", "entries": [{"name": "Office Proxy", )"
         R"("parameters": {"Proxy": "proxy.test:8080"}}]})"},
        {"get",
         {"get", "--json", "gprs", "Internet", "Password"},
         R"({"collection": "CM_GPRSEntries", "entry": "Internet", "parameter": "Password", )"
         R"("value": "********"})"},
        {"set",
         {"set", "--json", "gprs", "Internet", "UserName", "bob", "Extra", "1"},
         R"({"changes": [{"kind": "changed", "new": "bob", "old": "alice", "path": )"
         R"("CM_GPRSEntries/Internet/UserName"}, {"kind": "added", "new": "1", "old": null, )"
         R"("path": "CM_GPRSEntries/Internet/Extra"}], "dry_run": false})"},
        {"dry run of a delete",
         {"delete", "--json", "--dry-run", "proxy", "Office Proxy"},
         R"({"changes": [{"kind": "removed", "new": null, "old": "", "path": )"
         R"("CM_ProxyEntries/Office Proxy"}, {"kind": "removed", "new": null, "old": )"
         R"("proxy.test:8080", "path": "CM_ProxyEntries/Office Proxy/Proxy"}], "dry_run": true})"},
        {"no changes",
         {"set", "--json", "gprs", "Internet", "UserName", "alice"},
         R"({"changes": [], "dry_run": false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeedStore();
        const Outcome got = RunBinary(c.args);
        EXPECT_EQ(got.status, 0) << got.err;
        // The first newline must be the last character. Empty output would pass too, as npos
        // equals 0 - 1 in size_t, but then Parsed below gives "parse error" and the case fails.
        EXPECT_EQ(got.out.find('\n'), got.out.size() - 1) << "one line: " << got.out;
        // The added newline is the one python3's print writes.
        EXPECT_EQ(Parsed(got.out), c.parsed + "\n");
    }
    SeedStore(kForeignStore);
    const Outcome foreign = RunBinary({"show", "--json", "gprs"});
    EXPECT_FALSE(HoldsControl(foreign.out, false)) << foreign.out;
    EXPECT_NE(Parsed(foreign.out).find(R"("Note": "\u009b31mred\ttab")"), std::string::npos)
        << foreign.out;
}

TEST_F(ScriptingTest, EachExitStatusMeansOneThing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    // The cases share one store without reseeding it, because they only read it or are refused.
    // The refused value is the letter a and the byte 0x1B, since the hex escape takes the
    // following b as a digit. Status 10 means that something named or queried is not there, while
    // 2 means that the command line itself is wrong.
    const std::vector<Case> cases = {
        {"success", {"get", "gprs", "Internet", "UserName"}, 0},
        {"help", {"help", "set"}, 0},
        {"library failure", {"query", "gprs", "//characteristic["}, 1},
        {"store that is a folder", {"--store", Path(""), "list", "gprs"}, 1},
        {"usage", {"get", "gprs"}, 2},
        {"empty store name", {"--store", "", "list", "gprs"}, 2},
        {"empty store name joined", {"--store=", "list", "gprs"}, 2},
        {"-t with --json", {"-t", "list", "--json", "gprs"}, 2},
        {"help of no command", {"help", "frob"}, 2},
        {"template and arguments disagree", {"query", "gprs", "//x[@type=%s]"}, 2},
        {"a value the device cannot store", {"add", "gprs", "New", "Domain", "a\x01b"}, 2},
        {"unknown collection", {"list", "GPRS"}, 10},
        {"unknown entry", {"show", "gprs", "Nope"}, 10},
        {"unknown parameter", {"get", "gprs", "Internet", "Nope"}, 10},
        {"unknown nested characteristic", {"get", "gprs", "Internet", "Nope.Value"}, 10},
        {"query that selects nothing", {"query", "gprs", "//characteristic[@type='Nope']"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = RunBinary(c.args);
        EXPECT_EQ(got.status, c.status) << got.err;
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the rest of the text.
        if (c.status != 0) {
            EXPECT_EQ(got.err.rfind("cmquery: ", 0), 0u) << got.err;
        }
    }
    // 3: another run holds the store for longer than this one waits.
    const int held = open(Path("store.xml.cmquery-lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // flock ties the lock to this open file description. Another process that opens the file and
    // asks for the lock has to wait, even though the same user runs both.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // The short wait makes the run give up after about 50 ms, so the test need not sit through a
    // longer one. The lock must still be held when the run ends, so it is closed only afterwards.
    const Outcome busy =
        RunBinary({"set", "gprs", "Internet", "UserName", "bob"}, {{"CMUTILS_LOCK_WAIT_MS", "50"}});
    close(held);
    EXPECT_EQ(busy.status, 3) << busy.err;
}

TEST_F(ScriptingTest, MessagesLeadWithTheMistakeAndEndWithTheLibrarysCode) {
    struct Case {
        std::vector<std::string> args;
        std::string err; // its first line
    };
    // The messages name the wrong word first and then the remedy. In the last case the -- makes -x
    // an entry name and not an option, so the run gets as far as looking for the entry.
    const std::vector<Case> cases = {
        {{"list", "GPRS"},
         "cmquery: unknown collection GPRS; collections are gprs, proxy, ppp, mappings, networks, "
         "or a characteristic type the device holds (Failed to initialize query document: "
         "CFGMGR_E_ENTRY_NOT_FOUND, 0x80042004, in CMQuery::CMQuery)"},
        {{"query", "gprs", "//x[@type=%s and @name=%s]", "'a'"},
         "cmquery: TEMPLATE has 2 %s but 1 ARG followed it; give one ARG for each %s"},
        {{"--store", "", "list", "gprs"},
         "cmquery: option --store needs FILE, not an empty word; leave the option out for the "
         "default"},
        {{"show", "--", "gprs", "-x"},
         "cmquery: no entry \"-x\" in CM_GPRSEntries; see the entries with: cmquery list gprs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const Outcome got = RunBinary(c.args);
        // Without a newline find gives npos, and substr then takes the whole text, so a message
        // that lacks its line end is still compared.
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')), c.err);
    }
    // Now an entry named -x exists, so the lookup gets past the entry and fails at the parameter.
    // The hint must then carry a -- of its own, or the pasted command would read -x as an option.
    SeedStore("<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic "
              "type=\"-x\"/></characteristic></wap-provisioningdoc>");
    const Outcome missing = RunBinary({"get", "gprs", "--", "-x", "Nope"});
    EXPECT_EQ(missing.err, "cmquery: no parameter \"Nope\" in CM_GPRSEntries/-x; see the "
                           "parameters with: cmquery show -- gprs -x\n");
}

// The hint's command, run by a shell with printf in cmquery's place, gives
// back exactly the words it names.
TEST_F(ScriptingTest, TheCloneHintIsACommandAShellRunsAsMeant) {
    // Each name tries a different danger in a shell: an apostrophe, a leading dash, characters
    // that expand within double quotes, and a tab that must not be printed raw.
    const std::vector<std::string> names = {"Plain", "it's mine", "-dash", "a \"b\" $c `d`",
                                            "tab\there"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SeedStore();
        const Outcome got = RunBinary({"clone", "gprs", "--", "Internet", name});
        ASSERT_EQ(got.status, 0) << got.err;
        const std::string marker = "set it with: cmquery ";
        const size_t at = got.err.find(marker);
        ASSERT_NE(at, std::string::npos) << got.err;
        // The length is the distance from the marker's end to the line's end. The marker has 21
        // characters, so with the marker at 40 and the newline at 90 the hint has 90 - 40 - 21 =
        // 29.
        const std::string hint =
            got.err.substr(at + marker.size(), got.err.find('\n', at) - at - marker.size());
        EXPECT_FALSE(HoldsControl(hint, false)) << hint;
        // printf repeats its format for every argument, so each word gets brackets of its own. A
        // name that the shell split in two would show as two pairs of brackets, and one expanded
        // by the shell would show changed text.
        WriteFile(Path("hint.sh"), "printf '[%s]' " + hint + "\n");
        const std::string words = ShellOutput("bash " + Path("hint.sh"));
        // Only a name with a leading dash needs the --, and the hint must leave it out for the
        // others.
        const bool dash = name[0] == '-';
        EXPECT_EQ(words, std::string("[set]") + (dash ? "[--]" : "") + "[gprs][" + name +
                             "][Password][-]");
        // Uses the clone as the hint suggests: the final dash takes the password from stdin, which
        // shows that an entry with this name can be addressed.
        const Outcome set = RunBinary({"set", "gprs", "--", name, "Password", "-"}, {},
                                      ChildIo{"copied-secret\n", "", ""});
        EXPECT_EQ(set.status, 0) << set.err;
    }
}

// Each hint, pasted into a shell whose CMUTILS_STORE names no store that
// could be, acts on the store the run was given.
TEST_F(ScriptingTest, HintsNameTheStoreTheRunWasGiven) {
    // The space would split an unquoted path, and the escape byte must not reach a terminal raw.
    // Together they force the hint to write the path in the $'...' form.
    const std::string folder = Path("my store \x1b[31m");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string store = folder + "/s.xml";
    // The seeded store is moved, so nothing is left at its former path and the runs must use the
    // one given with --store.
    ASSERT_EQ(rename(Path("store.xml").c_str(), store.c_str()), 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input; // for the hint
    } cases[] = {
        {"the entries", {"show", "gprs", "Nope"}, ""},
        {"the parameters", {"get", "gprs", "Internet", "Nope"}, ""},
        {"the entry of that name", {"add", "gprs", "internet"}, ""},
        {"the copy's password", {"clone", "gprs", "Internet", "Copy"}, "copied\n"},
    };
    // The words are joined with spaces and not quoted, so none of them may hold a space or a shell
    // character. They stand in the script where the hint says cmquery.
    std::string program;
    for (const std::string& word : ChildCommand(CMQUERY_PATH))
        program += word + " ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--store", store};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome got = RunBinary(args);
        const std::string marker = " with: cmquery ";
        const size_t at = got.err.find(marker);
        ASSERT_NE(at, std::string::npos) << got.err;
        const size_t start = at + marker.size();
        const std::string hint = got.err.substr(start, got.err.find('\n', start) - start);
        // The closing quote and the space are part of the expected prefix, so the path must end
        // exactly there and the command must follow it.
        EXPECT_EQ(hint.rfind("--store $'" + Path("my store \\x1b[31m/s.xml' "), 0), 0u) << hint;
        EXPECT_FALSE(HoldsControl(hint, false)) << hint;
        // The setting points below hint.sh, which is a regular file, so no store can be opened
        // there and a hint that left out --store would fail. The quoted END keeps the shell from
        // expanding the input, and where `input` is empty the command meets the end of stdin at
        // once.
        WriteFile(Path("hint.sh"), "export CMUTILS_STORE=" + Path("hint.sh") + "/none.xml\n" +
                                       program + hint + " <<'END'\n" + c.input + "END\n");
        // The script's status is that of its last command, the pasted hint, so 0 means that the
        // hint itself succeeded.
        EXPECT_EQ(std::system(("bash " + Path("hint.sh") + " >/dev/null 2>&1").c_str()), 0) << hint;
    }
    // Only the last hint writes, and its password comes from stdin. Finding it in the moved store
    // shows that the change went where the first run was pointed.
    EXPECT_NE(ReadStore(store).bytes.find("value=\"copied\""), std::string::npos);
}

TEST_F(ScriptingTest, SecretsGivenAsDashComeFromStdin) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::vector<std::string> secrets; // what the store then holds and no output shows
        std::string err;                  // the start of stderr when it fails
    };
    // Dashes take lines in the order of the arguments: Password gets "piped-2" and UserName
    // "piped-user". The line end is cut off, be it \r\n, \n or missing. Password counts as secret
    // in lower case and in quotes too, while Token and UserName are secret only because --secret
    // names them.
    const std::vector<Case> cases = {
        {"a password",
         {"set", "gprs", "Internet", "Password", "-"},
         "piped-1\n",
         0,
         {"piped-1"},
         ""},
        {"two secrets, one line each",
         {"set", "--secret", "UserName", "gprs", "Internet", "Password", "-", "UserName", "-"},
         "piped-2\r\npiped-user\n",
         0,
         {"piped-2", "piped-user"},
         ""},
        {"a Password named in quotes",
         {"set", "gprs", "Internet", "'Password'", "-"},
         "piped-4\n",
         0,
         {"piped-4"},
         ""},
        {"a PARAM in quotes that --secret names without",
         {"--secret", "Token", "set", "gprs", "Internet", "'Token'", "-"},
         "piped-5\n",
         0,
         {"piped-5"},
         ""},
        {"the last line needs no line end",
         {"set", "gprs", "Internet", "password", "-"},
         "piped-3",
         0,
         {"piped-3"},
         ""},
        {"stdin at its end",
         {"set", "gprs", "Internet", "Password", "-"},
         "",
         1,
         {},
         "cmquery: standard input ended before the value of Password for Internet; give one line "
         "for each value given as \"-\"\n"},
        {"a secret the device cannot store, not shown",
         {"set", "gprs", "Internet", "Password", "-"},
         "bad\x1bsecret\n",
         2,
         {},
         "cmquery: the VALUE of Password (\"********\") holds a control character the device "
         "cannot store; leave it out\n"},
        {"a secret in quotes the device cannot store, given as it stands, not shown",
         {"set", "gprs", "Internet", "'Password'", "bad\x1bsecret"},
         "",
         2,
         {},
         "cmquery: the VALUE of 'Password' (\"********\") holds a control character the device "
         "cannot store; leave it out\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeedStore();
        const Outcome got = RunBinary(c.args, {}, ChildIo{c.input, "", ""});
        EXPECT_EQ(got.status, c.status) << got.err;
        const std::string store = ReadStore(Path("store.xml")).bytes;
        for (const std::string& secret : c.secrets) {
            // The quotes around the value make this an exact match, so a carriage return left over
            // from \r\n would fail it.
            EXPECT_NE(store.find("value=\"" + secret + "\""), std::string::npos) << secret;
            EXPECT_EQ(got.out.find(secret), std::string::npos) << got.out;
            EXPECT_EQ(got.err.find(secret), std::string::npos) << got.err;
        }
        if (c.status != 0) {
            EXPECT_EQ(got.err.substr(0, c.err.size()), c.err);
            // Both refused secrets begin with "bad", so even a message that cut the value at its
            // control character would be caught.
            EXPECT_EQ(got.err.find("bad"), std::string::npos) << "the refused secret shown";
            EXPECT_NE(store.find(kStoredSecrets[0]), std::string::npos) << "nothing changed";
        }
    }
    // Any other parameter takes the dash as its value.
    const Outcome dash =
        RunBinary({"set", "gprs", "Internet", "Domain", "-"}, {}, ChildIo{"unread\n", "", ""});
    EXPECT_EQ(dash.out, "~ CM_GPRSEntries/Internet/Domain: \"\" -> -\n");
}

// In the terminal's session, the way a shell with job control runs a
// command: in a process group of its own, in the foreground. At each stop
// of the job it tells on `report` whether the terminal echoed ('E' or 'Q'),
// continues the job and tells 'C' once echo is off again. Ends with the
// job's exit status.
[[noreturn]] void RunAsJob(char** argv, int report) {
    // The child becomes the job and this process stays as its parent, in the same session but in
    // another process group. That is what lets the job stop: the system does not let a terminal
    // stop a process group that has no such parent.
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        // Calling tcsetpgrp from a background group raises SIGTTOU, which would stop the job
        // before it starts. The default is put back before the exec because an ignored signal
        // stays ignored in the new program.
        signal(SIGTTOU, SIG_IGN); // taking the terminal from the background
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        execvp(argv[0], argv);
        _exit(127);
    }
    // False also when the settings cannot be read, so 'E' is told only for an echo that was really
    // seen.
    const auto echoes = [] {
        struct termios now {};
        return tcgetattr(STDIN_FILENO, &now) == 0 && (now.c_lflag & ECHO) != 0;
    };
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as for an end. The loop goes round once
    // for each stop and leaves `status` holding the final state when the job has ended.
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
        // Read before the SIGCONT below, because the continued job switches echo off again and the
        // state during the stop would be lost.
        const char said = echoes() ? 'E' : 'Q';
        if (write(report, &said, 1) != 1)
            break;
        // The negative number addresses the job's whole process group. The group still holds the
        // foreground, as nothing here took the terminal back, so continuing it is enough.
        kill(-job, SIGCONT);
        // Checks about every millisecond, for at least a minute before giving up. The test types
        // the secret only after the 'C', since the terminal would show whatever was typed while
        // echo was still on.
        for (int ms = 0; ms < 60000 && echoes(); ++ms)
            usleep(1000);
        if (write(report, "C", 1) != 1)
            break;
    }
    // _exit ends the forked copy without running the test program's exit handlers. A job that a
    // signal ended is told as 127, like one that could not be started.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// cmquery on a terminal of its own (its controlling terminal, in a session
// of its own), which the test types on and reads; `asJob`: run there as a
// job (RunAsJob). The test keeps the terminal's own end open, so that it
// can see its settings after the run.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& args, const std::string& store,
                bool asJob = false) {
        std::vector<std::string> words = ChildCommand(CMQUERY_PATH);
        words.insert(words.end(), args.begin(), args.end());
        // putenv keeps a pointer to this text and does not copy it. The child stays in the
        // constructor until exec, so the string lives long enough, and the test's own environment
        // is untouched because the call is made after the fork.
        const std::string storeSetting = "CMUTILS_STORE=" + store;
        int report[2];
        // An early return leaves child_ at -1, so started() is false and the tests stop at their
        // first assertion.
        if (pipe(report) != 0)
            return;
        report_ = report[0];
        if (openpty(&master_, &terminal_, nullptr, nullptr, nullptr) != 0) {
            close(report[1]);
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            close(master_);
            close(report_);
            // A run ended by SIGQUIT leaves no core behind.
            const struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            std::vector<char*> argv;
            for (const std::string& w : words)
                argv.push_back(const_cast<char*>(w.c_str()));
            // exec needs the null pointer to find the end of the list. The other pointers lead
            // into `words`, which must not change after they are taken.
            argv.push_back(nullptr);
            putenv(const_cast<char*>(storeSetting.c_str()));
            // login_tty starts a new session, makes the terminal its controlling one and puts it
            // on stdin, stdout and stderr. Without this, typed control characters would raise no
            // signal in the run.
            if (login_tty(terminal_) == 0) {
                if (asJob)
                    RunAsJob(argv.data(), report[1]);
                execvp(argv[0], argv.data());
            }
            // Reached when login_tty or exec fails. The forked copy must not go on as a second
            // test program, and 127 is the status a shell gives for a command it cannot run.
            _exit(127);
        }
        // The parent must not keep the writing end, or Report could not see the end of the pipe
        // once the processes on the other side are gone.
        close(report[1]);
    }
    ~TerminalRun() {
        // A child that was already waited for must not be signalled, as its number may belong to
        // another process by then. One still running is killed and collected, so a failed
        // assertion leaves no zombie of it.
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        // A descriptor that was never opened is still -1 and is skipped, so this also fits a
        // constructor that returned early.
        for (int fd : {master_, terminal_, report_})
            if (fd >= 0)
                close(fd);
    }
    // The object owns its descriptors and its child, and a copy would close and kill them a second
    // time.
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return child_ > 0; }
    // With `asJob` this is the process in RunAsJob and not the job it started, so a signal sent
    // here would not reach the job.
    pid_t child() const { return child_; }
    const std::string& screen() const { return screen_; }

    // Reads what the run prints until `text` shows; false when the run
    // ended first. Bounded by time, not by rounds: a loaded machine may be
    // slow to prompt.
    bool WaitFor(const std::string& text) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Searches all that was read since the start, so text that came together with earlier
        // output is found. The search comes before the test for the end, so what the last read
        // brought still counts.
        while (screen_.find(text) == std::string::npos) {
            if (ended_ || std::chrono::steady_clock::now() > giveUp)
                return false;
            ReadAWhile();
        }
        return true;
    }

    // The next word of the job's report (RunAsJob), 0 when none came.
    char Report() {
        // Waits up to a minute. When the writing side is closed, read gives 0 bytes and the answer
        // is 0, so a job that ended without a stop is told apart from 'E', 'Q' and 'C'.
        struct pollfd ready = {report_, POLLIN, 0};
        char said = 0;
        if (poll(&ready, 1, 60000) > 0 && read(report_, &said, 1) != 1)
            said = 0;
        return said;
    }

    // Writes to the master side, which the run sees as a keyboard: with the usual settings \x03,
    // \x1a and \x1c become signals for the foreground group. ASSERT_EQ needs a void function and
    // leaves only this one, so the calling test goes on after a failure.
    void Type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The run's wait status, once it has ended (-1 when it did not end).
    int Finish() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended_ && std::chrono::steady_clock::now() < giveUp)
            ReadAWhile();
        // The run may print between the last read and its end, and that output is still waiting in
        // the terminal. This round collects up to 256 bytes of it.
        ReadAWhile();
        // As a wait status -1 counts neither as exited nor as ended by a signal, so callers can
        // use the W macros on it and fail as they should.
        return ended_ ? status_ : -1;
    }

    // Echo is a setting of the terminal and not of a process, so the test's own descriptor shows
    // what the run set or left behind.
    bool Echoes() const {
        struct termios now {};
        return tcgetattr(terminal_, &now) == 0 && (now.c_lflag & ECHO) != 0;
    }

private:
    void ReadAWhile() {
        struct pollfd ready = {master_, POLLIN, 0};
        // The wait of at most 20 ms sets the pace of the loops that call this: they neither spin
        // nor miss the end of a silent run for long.
        if (poll(&ready, 1, 20) > 0) {
            char chunk[256];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n > 0)
                screen_.append(chunk, static_cast<size_t>(n));
        }
        // WNOHANG returns at once while the child runs. After it has been collected once, waitpid
        // must not be asked again, and ended_ guards that.
        if (!ended_ && waitpid(child_, &status_, WNOHANG) == child_)
            ended_ = true;
    }

    // For the descriptors and the child -1 means none, which the destructor and started() rely on.
    // status_ has a meaning only once ended_ is true.
    int master_ = -1;
    int terminal_ = -1;
    int report_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string screen_;
};

// Tests wait for this before they type, because input sent before echo is off would appear on the
// screen.
const char kPasswordPrompt[] = "the value of Password for Internet: ";

TEST_F(ScriptingTest, ASecretTypedOnATerminalIsNotEchoed) {
    TerminalRun run({"set", "gprs", "Internet", "Password", "-"}, Path("store.xml"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor(kPasswordPrompt)) << run.screen();
    run.Type("typed-secret\n");
    const int status = run.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.screen();
    EXPECT_EQ(run.screen().find("typed-secret"), std::string::npos) << run.screen();
    // A terminal turns each \n that a program prints into \r\n under its usual settings, which is
    // why the search below expects \r\n between the prompt and the listing.
    EXPECT_NE(run.screen().find("Password: (set)"), std::string::npos) << run.screen();
    // The prompt's line ends before the listing starts.
    EXPECT_NE(run.screen().find(std::string(kPasswordPrompt) + "\r\n~ "), std::string::npos)
        << run.screen();
    EXPECT_TRUE(run.Echoes());
    EXPECT_NE(ReadStore(Path("store.xml")).bytes.find("typed-secret"), std::string::npos);
}

// Stopped at the prompt, the run gives the terminal its echo back; once
// continued it takes it away again before anything more is typed.
TEST_F(ScriptingTest, AStopAtTheSecretPromptLeavesTheTerminalEchoingMeanwhile) {
    // Run as a job, since ^Z would not stop a session leader that has no parent in its session.
    TerminalRun run({"set", "gprs", "Internet", "Password", "-"}, Path("store.xml"), true);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor(kPasswordPrompt)) << run.screen();
    run.Type("\x1a");
    EXPECT_EQ(run.Report(), 'E');
    // Without the 'C' the secret must not be typed, as echo might still be on and the checks below
    // would prove nothing. The 'E' before it is only an expectation, so the run is still finished
    // when that one fails.
    ASSERT_EQ(run.Report(), 'C');
    run.Type("typed-secret\n");
    const int status = run.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.screen();
    EXPECT_EQ(run.screen().find("typed-secret"), std::string::npos) << run.screen();
    EXPECT_TRUE(run.Echoes());
    EXPECT_NE(ReadStore(Path("store.xml")).bytes.find("typed-secret"), std::string::npos);
}

// A signal that ends the run at the prompt gives the terminal its echo
// back, and the run still ends by that signal.
TEST_F(ScriptingTest, ASignalAtTheSecretPromptLeavesTheTerminalEchoing) {
    // The first two cases type the key and let the terminal raise the signal, and the others send
    // it to the process. In both, `signal` is what the run must end by.
    const struct {
        const char* name;
        const char* keys; // typed; null: the signal is sent
        int signal;
    } cases[] = {
        {"^C", "\x03", SIGINT},
        {"^\\", "\x1c", SIGQUIT},
        {"SIGTERM", nullptr, SIGTERM},
        {"SIGHUP", nullptr, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeedStore();
        const StoreFile before = ReadStore(Path("store.xml"));
        TerminalRun run({"set", "gprs", "Internet", "Password", "-"}, Path("store.xml"));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitFor(kPasswordPrompt)) << run.screen();
        // Checked as soon as the prompt shows, so echo has to be off before the prompt is printed
        // and not just before the read.
        EXPECT_FALSE(run.Echoes());
        if (c.keys != nullptr)
            run.Type(c.keys);
        else
            kill(run.child(), c.signal);
        const int status = run.Finish();
        // The run must have died of the signal itself. An ordinary exit with a status such as 130
        // would not do, since a calling shell could not tell that the user broke it off.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_TRUE(run.Echoes());
        EXPECT_TRUE(ReadStore(Path("store.xml")) == before);
    }
}

TEST_F(ScriptingTest, OutputThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        ChildIo io;
        std::string err;
    };
    // Every write to /dev/full fails with "No space left on device". The expected status is 1
    // throughout, also for the help and for the entry that does not exist, so a lost message
    // outweighs the status a run would otherwise give. Where `err` is empty the text is not
    // compared.
    const std::vector<Case> cases = {
        {"stdout full",
         {"get", "gprs", "Internet", "UserName"},
         {"", "/dev/full", ""},
         "cmquery: cannot write to standard output: No space left on device\n"},
        {"help into a full stdout", {"--help"}, {"", "/dev/full", ""}, ""},
        {"the listing of a committed change",
         {"set", "gprs", "Internet", "UserName", "bob"},
         {"", "/dev/full", ""},
         "cmquery: warning: the change is committed, but reporting it failed (standard output "
         "cannot be written)\ncmquery: cannot write to standard output: No space left on "
         "device\n"},
        {"stderr full", {"get", "gprs", "Nope", "UserName"}, {"", "", "/dev/full"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = RunBinary(c.args, {}, c.io);
        EXPECT_EQ(got.status, 1);
        if (!c.err.empty()) {
            EXPECT_EQ(got.err, c.err);
        }
    }
    // The store is not reseeded in the loop, so the committed change can still be read here after
    // the later cases.
    EXPECT_NE(ReadStore(Path("store.xml")).bytes.find("value=\"bob\""), std::string::npos)
        << "the change whose listing was lost is in the store";
}

TEST_F(ScriptingTest, DryRunFromTheSettingIsSaidByEveryChangingCommand) {
    const std::vector<std::vector<std::string>> commands = {
        {"set", "gprs", "Internet", "UserName", "bob"},
        {"clone", "gprs", "Internet", "Copy"},
        {"delete", "proxy", "Office Proxy"},
        {"add", "proxy", "New Proxy", "Proxy", "new.test:80"},
        {"apply", Path("apply.xml")},
    };
    // The last command names this file, so it must be there before the loop. It changes the port
    // of an existing entry, which gives apply a real change to list.
    WriteFile(Path("apply.xml"), "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
                                 "<characteristic type=\"Office Proxy\"><parm name=\"Proxy\" "
                                 "value=\"proxy.test:9090\"/></characteristic></characteristic>"
                                 "</wap-provisioningdoc>");
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        // Taken anew for each command, so a change that slipped through is charged to the command
        // that made it. The output must still list what would have changed.
        const StoreFile before = ReadStore(Path("store.xml"));
        const Outcome got = RunBinary(args, {{"CMUTILS_DRY_RUN", "1"}});
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_NE(got.out, "");
        EXPECT_NE(got.err.find("cmquery: dry run: nothing was committed\n"), std::string::npos)
            << got.err;
        EXPECT_TRUE(ReadStore(Path("store.xml")) == before);
    }
}

TEST_F(ScriptingTest, BadDebugSettingsAreReportedOnce) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string line; // the start of the one report
    };
    const std::vector<Case> cases = {
        {"destination that cannot be opened",
         {{"CMUTILS_DEBUG_OUTPUT", Path("none/debug.log")}, {"CMUTILS_ZONE_MASK", "0x7"}},
         "CMUTILS_DEBUG_OUTPUT: cannot open " + Path("none/debug.log") + ": "},
        {"malformed zone mask",
         {{"CMUTILS_ZONE_MASK", "0x7z"}},
         "CMUTILS_ZONE_MASK is no zone mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bad debug setting must not fail the run, so the status stays 0 and only stderr tells
        // of it. The first case also gives a well-formed mask, which must add no second report.
        const Outcome got = RunBinary({"show", "gprs", "Internet"}, c.env);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err.rfind(c.line, 0), 0u) << got.err;
        // Empty output would pass this on its own, as npos equals 0 - 1 in size_t, but the prefix
        // check above already rules it out.
        EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << "one line: " << got.err;
    }
}

TEST_F(ScriptingTest, HelpNamesEveryCommandAndEveryOption) {
    const Outcome tool = RunBinary({"--help"});
    EXPECT_EQ(tool.status, 0);
    EXPECT_EQ(RunBinary({"help"}).out, tool.out);
    // Walks the tool's own table, so a command added there is checked here without a change to
    // this test. For each one `help NAME` and `NAME --help` must print the same text.
    for (const cmquery::Command* c = cmquery::CommandsBegin(); c != cmquery::CommandsEnd(); ++c) {
        SCOPED_TRACE(c->name);
        // The line break and indent before the name and the space after it make this match a whole
        // name in the list, not a mention in a sentence or the start of a longer name.
        EXPECT_NE(tool.out.find("\n  " + std::string(c->name) + " "), std::string::npos);
        const Outcome own = RunBinary({"help", c->name});
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(own.out, RunBinary({c->name, "--help"}).out);
        EXPECT_EQ(own.out.rfind("Usage: cmquery [OPTIONS] " + std::string(c->name) + " ", 0), 0u);
    }
    for (size_t i = 0; i < cmquery::kOptionCount; ++i)
        EXPECT_NE(tool.out.find(cmquery::OptionLabel(cmquery::kOptions[i])), std::string::npos)
            << cmquery::kOptions[i].longName;
    // getline drops the line end, so the limit of 80 covers just the text. It counts bytes, so a
    // character outside ASCII would count more than once.
    std::istringstream lines(tool.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

} // namespace
