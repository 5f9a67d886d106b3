// The built cmquery binary, run as a child against temporary stores.
#include "cases.h"
#include "tool_fixture.h"

#include <sys/stat.h>

namespace {

class BinaryTest : public ToolTest {};

// With errIsStart, the output is cut to the expected length before comparing. Output shorter than
// that stays as it is and still fails.
void ExpectCase(const ToolCase& c, const Outcome& got) {
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    if (c.errIsStart)
        EXPECT_EQ(got.err.substr(0, c.err.size()), c.err) << got.err;
    else
        EXPECT_EQ(got.err, c.err);
}

// Any failure of stat counts as absent, including a folder on the way that cannot be entered.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST_F(BinaryTest, EachCommandPrintsAndExitsAsExpected) {
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(c.name);
        // Seeded anew for each case, so a command that changes the store cannot affect the cases
        // after it.
        SeedStore();
        const StoreFile before = ReadStore(Path("store.xml"));
        ExpectCase(c, RunBinary(c.args));
        if (c.status != 0) {
            EXPECT_TRUE(ReadStore(Path("store.xml")) == before) << "a failed run changed the store";
        }
    }
}

TEST_F(BinaryTest, HelpGoesToStdoutWithStatusZero) {
    // Kept by hand: a command missing from this list has neither its line in the general help nor
    // its own help checked.
    const std::vector<std::string> commands = {"list",  "show",   "get",  "set",
                                               "clone", "delete", "query"};
    Outcome tool = RunBinary({"--help"});
    EXPECT_EQ(tool.status, 0);
    EXPECT_EQ(tool.err, "");
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The line break, two spaces and trailing space tie the match to a line that starts with
        // the command, so "set" is not found inside a word like "settings".
        EXPECT_NE(tool.out.find("\n  " + command + " "), std::string::npos) << tool.out;
        Outcome own = RunBinary({command, "--help"});
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(own.err, "");
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(own.out.rfind("Usage: cmquery [OPTIONS] " + command + " ", 0), 0u) << own.out;
    }
}

TEST_F(BinaryTest, DryRunLeavesTheStoreAsItWasAndListsWhatTheRealRunDoes) {
    const std::vector<std::vector<std::string>> changes = {
        {"set", "gprs", "Internet", "UserName", "bob", "Password", "new-secret-3"},
        {"clone", "gprs", "Internet", "Copy"},
        {"delete", "gprs", "Internet"},
    };
    for (const std::vector<std::string>& args : changes) {
        SCOPED_TRACE(args[0]);
        SeedStore();
        const StoreFile before = ReadStore(Path("store.xml"));
        std::vector<std::string> dryArgs = args;
        // Goes right after the command name, giving for example: set --dry-run gprs Internet and
        // so on.
        dryArgs.insert(dryArgs.begin() + 1, "--dry-run");
        const Outcome dry = RunBinary(dryArgs);
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_TRUE(ReadStore(Path("store.xml")) == before) << "the dry run touched the store";
        // Runs on the same store without seeding again. The dry run left it as it was, so both
        // runs start from the same content and their listings can be compared.
        const Outcome real = RunBinary(args);
        EXPECT_EQ(real.status, 0) << real.err;
        // Without this, two empty listings would count as equal.
        EXPECT_NE(real.out, "");
        EXPECT_EQ(dry.out, real.out);
        EXPECT_NE(ReadStore(Path("store.xml")).bytes, before.bytes);
    }
}

TEST_F(BinaryTest, AMissingStoreIsMadeFromTheSampleDeviceWithANote) {
    struct Where {
        const char* name;
        std::vector<std::string> options;
        std::map<std::string, std::string> env;
        std::string store;
    };
    // An empty variable is expected to count as unset. With CMUTILS_STORE empty the store lands in
    // the state folder; with XDG_STATE_HOME empty as well it moves under the home folder. The last
    // row names the file itself and needs no change to the environment.
    const std::vector<Where> places = {
        {"XDG state folder",
         {},
         {{"CMUTILS_STORE", ""}},
         Path("state") + "/connmgrutils/store.xml"},
        {"home folder",
         {},
         {{"CMUTILS_STORE", ""}, {"XDG_STATE_HOME", ""}},
         Path("home") + "/.local/state/connmgrutils/store.xml"},
        {"--store", {"--store", Path("new.xml")}, {}, Path("new.xml")},
    };
    for (const Where& where : places) {
        SCOPED_TRACE(where.name);
        std::vector<std::string> args = where.options;
        // The options come first, so --store and its path stand before the command name.
        args.insert(args.end(), {"list", "proxy"});
        const Outcome first = RunBinary(args, where.env);
        EXPECT_EQ(first.status, 0);
        EXPECT_EQ(first.out, "Office Proxy\n");
        EXPECT_EQ(first.err, "cmquery: created the settings store " + where.store +
                                 " from the sample device\n");
        EXPECT_TRUE(Exists(where.store));
        // The store exists by now, so the same listing must come without the note.
        const Outcome second = RunBinary(args, where.env);
        EXPECT_EQ(second.out, "Office Proxy\n");
        EXPECT_EQ(second.err, "");
    }
}

TEST_F(BinaryTest, StoreOptionWinsOverTheSetting) {
    // Its one entry has a name of its own, so the listing shows which store was read.
    WriteFile(Path("other.xml"), "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                                 "<characteristic type=\"Other\"/></characteristic>"
                                 "</wap-provisioningdoc>");
    const StoreFile before = ReadStore(Path("store.xml"));
    const Outcome listed = RunBinary({"--store", Path("other.xml"), "list", "gprs"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "Other\n");
    // The other spelling and place of the option: joined with an equals sign, and after the
    // command name. Other already exists and is empty, so just the new parm is listed as added.
    const Outcome changed =
        RunBinary({"set", "--store=" + Path("other.xml"), "gprs", "Other", "UserName", "x"});
    EXPECT_EQ(changed.out, "+ CM_GPRSEntries/Other/UserName: x\n");
    EXPECT_TRUE(ReadStore(Path("store.xml")) == before);
}

// The value on stdout must match exactly, so debug text leaking there fails the test. Finding the
// destructor's line as well as the constructor's shows that the query object was destroyed before
// the program ended.
TEST_F(BinaryTest, TraceSendsTheLibraryDebugOutputToStderr) {
    const Outcome traced = RunBinary({"--trace", "get", "gprs", "Internet", "UserName"});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.out, "alice\n");
    EXPECT_NE(traced.err.find("CMUTILS: +CMQuery::CMQuery\r\n"), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find("CMUTILS: -CMQuery::~CMQuery\r\n"), std::string::npos) << traced.err;
}

TEST_F(BinaryTest, PasswordsNeverAppearInClear) {
    // Holds both kinds of quote, so the secrets are also looked for under a name that is awkward
    // to print.
    const std::string kBob = "Bob's \"Work\" APN";
    // In this order on one store: the new password is stored first, and
    // every later command may meet it.
    const std::vector<std::vector<std::string>> commands = {
        {"set", "gprs", "Internet", "Password", "new-secret-3", "UserName", "carol"},
        {"set", "--dry-run", "gprs", kBob, "password", "new-secret-4"},
        {"show", "gprs"},
        {"show", "-t", "gprs"},
        {"show", "--xml", "gprs"},
        {"get", "gprs", "Internet", "Password"},
        {"get", "gprs", kBob, "password"},
        {"query", "gprs", "//parm[@name=%s]/@value", "\"Password\""},
        {"query", "--attribute", "value", "gprs", "//parm[@name=%s]", "'password'"},
        {"clone", "gprs", "Internet", "Copy"},
        {"delete", "gprs", "Internet", kBob, "Copy"},
    };
    // The two passwords the store starts with and the two the commands bring in. The fourth
    // belongs to a dry run, whose listing could show it even though it is not stored.
    const std::vector<std::string> secrets = {kStoredSecrets[0], kStoredSecrets[1], "new-secret-3",
                                              "new-secret-4"};
    for (bool trace : {false, true}) {
        // Once for each round, not for each command: later commands need what earlier ones left,
        // as the last delete needs the Copy made by clone.
        SeedStore();
        for (size_t i = 0; i < commands.size(); ++i) {
            std::vector<std::string> args = commands[i];
            if (trace)
                args.insert(args.begin(), "--trace");
            // With --trace put in front, the command name moves from index 0 to 1.
            SCOPED_TRACE(args[trace ? 1 : 0] + (trace ? " --trace" : ""));
            const Outcome got = RunBinary(args);
            // A command that failed early would print no password either, so success is required
            // before the search means anything.
            EXPECT_EQ(got.status, 0) << got.err;
            for (const std::string& secret : secrets) {
                EXPECT_EQ(got.out.find(secret), std::string::npos) << got.out;
                EXPECT_EQ(got.err.find(secret), std::string::npos) << got.err;
            }
            // Checked right after the first command, while the entry is still there; the last
            // command deletes it.
            if (i == 0) {
                EXPECT_NE(ReadStore(Path("store.xml")).bytes.find("new-secret-3"),
                          std::string::npos)
                    << "the password was not stored, so nothing could show it";
            }
        }
    }
}

} // namespace
