// The tool with secrets on its command line and changes that land: options
// end at a command's first operand, so a value is never taken for an option
// nor quoted in a message; a change that was committed is never reported as
// failed, whatever fails while it is being listed.
#include "tool_fixture.h"

#include <arguments.h>
#include <devplatform/errors.h>

namespace {

// Runs the command layer in this process and holds its exit status, both output streams and the
// stored XML against one another. A test that runs a command first seeds a store, then runs the
// command, then reads the store back, so a claim made in the output is checked against what was
// really written. The in-memory store is shared by successive runs, which is why loops seed it
// again on each pass. The last test repeats whole commands with one allocation failing at a time,
// using a clean run as its yardstick.
const char kReportFailed[] =
    "cmquery: warning: the change is committed, but reporting it failed (out of memory)";

class StoreSafetyTest : public ToolTest {};

TEST_F(StoreSafetyTest, OptionsEndAtTheFirstOperand) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        // The command itself is not among these. Only the first "--" goes missing: "gprs -- -entry
        // P --" leaves gprs, -entry, P and the second "--".
        std::vector<std::string> operands;
        std::string problem;
        // False where --dry-run comes last, since gprs has already ended the options; true where
        // it stands between set and gprs.
        bool dryRun;
    } cases[] = {
        {"value starting with a dash",
         {"set", "gprs", "A", "Password", "-hunter2"},
         {"gprs", "A", "Password", "-hunter2"},
         "",
         false},
        {"value that is an option's name",
         {"set", "gprs", "A", "Password", "--dry-run"},
         {"gprs", "A", "Password", "--dry-run"},
         "",
         false},
        {"options between the command and its operands",
         {"--store", "s.xml", "set", "--dry-run", "gprs", "A", "P", "V"},
         {"gprs", "A", "P", "V"},
         "",
         true},
        {"a first -- is dropped anywhere",
         {"set", "gprs", "--", "-entry", "P", "--"},
         {"gprs", "-entry", "P", "--"},
         "",
         false},
        {"unknown option before any operand",
         {"set", "-q", "gprs"},
         {"gprs"},
         "unknown option -q",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cmquery::Invocation inv = cmquery::ParseArguments(c.args);
        EXPECT_EQ(inv.operands, c.operands);
        // The expected text is compared as a prefix, leaving the rest of the message free. An
        // empty expectation would match any message here, so the next check is needed to tell a
        // parsed line from a faulty one.
        EXPECT_EQ(inv.problem.substr(0, c.problem.size()), c.problem);
        EXPECT_EQ(inv.problem.empty(), c.problem.empty()) << inv.problem;
        EXPECT_EQ(inv.options.dryRun, c.dryRun);
    }
}

TEST_F(StoreSafetyTest, APasswordTypedWithoutDashesIsAValueAndNeverShown) {
    ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
    Outcome got = RunInProcess({"set", "gprs", "Internet", "Password", "-hunter2"});
    EXPECT_EQ(got.status, 0) << got.err;
    std::string xml;
    ASSERT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    // The dash must arrive in the store as part of the value.
    EXPECT_NE(xml.find("value=\"-hunter2\""), std::string::npos);
    // Searched without its dash, so a message quoting the value with the dash stripped is caught
    // too.
    EXPECT_EQ((got.out + got.err).find("hunter2"), std::string::npos) << got.out << got.err;

    // A stray word after it is a usage error that does not repeat the line.
    got = RunInProcess({"set", "gprs", "Internet", "Password", "--hunter3", "-x"});
    // After the collection and the entry, three operands remain: Password, --hunter3 and -x. They
    // do not make up name and value pairs, hence the usage status 2 instead of 1.
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err.find("hunter3"), std::string::npos) << got.err;
    EXPECT_EQ(got.err.find("-x"), std::string::npos) << got.err;
}

TEST_F(StoreSafetyTest, ADryRunTellsNothingOfTheStoredPassword) {
    std::vector<Outcome> outcomes;
    // One guess is a password the store holds, the other is not. If a dry run listed nothing for a
    // value that is already stored, its output would confirm the guess.
    for (const char* guess : {kStoredSecrets[0], "wrong-guess"}) {
        ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
        outcomes.push_back(
            RunInProcess({"set", "--dry-run", "gprs", "Internet", "Password", guess}));
        EXPECT_EQ(outcomes.back().status, 0) << outcomes.back().err;
    }
    // Pinned to the exact line, because two runs that both printed nothing would also be equal to
    // each other.
    EXPECT_EQ(outcomes[0].out, "~ CM_GPRSEntries/Internet/Password: (set)\n");
    EXPECT_EQ(outcomes[0].out, outcomes[1].out);
    EXPECT_EQ(outcomes[0].err, outcomes[1].err);
}

// A parm --secret names, however each of them writes the name, is masked in
// every form of the listing, its old value as well as its new one.
TEST_F(StoreSafetyTest, AParmMarkedSecretIsNeverShown) {
    const char store[] = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                         "<characteristic type=\"Internet\"><parm name=\"Key.1\" "
                         "value=\"stored-key\"/></characteristic></characteristic>"
                         "</wap-provisioningdoc>\n";
    // The path shows the name without quotes, whichever way the command line wrote it, so the
    // three plain-form cases share this line.
    const char changed[] = "~ CM_GPRSEntries/Internet/Key.1: (set)\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"in quotes",
         {"--secret", "'Key.1'", "set", "gprs", "Internet", "'Key.1'", "new-key"},
         changed},
        {"as written",
         {"--secret", "Key.1", "set", "gprs", "Internet", "Key.1", "new-key"},
         changed},
        {"in quotes, the PARAM without",
         {"--secret", "'Key.1'", "set", "gprs", "Internet", "Key.1", "new-key"},
         changed},
        {"terse",
         {"--secret", "'Key.1'", "-t", "set", "gprs", "Internet", "'Key.1'", "new-key"},
         "~\tCM_GPRSEntries/Internet/Key.1\t********\t********\n"},
        {"json",
         {"--secret", "'Key.1'", "--json", "set", "gprs", "Internet", "'Key.1'", "new-key"},
         "{\"dry_run\": false, \"changes\": [{\"kind\": \"changed\", \"path\": "
         "\"CM_GPRSEntries/Internet/Key.1\", \"old\": \"********\", \"new\": \"********\"}]}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh store, the second case would find new-key already there and have no
        // change to list.
        ASSERT_EQ(devplatform::UseMemoryStore(store), S_OK);
        const Outcome got = RunInProcess(c.args);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, c.out);
        // The exact comparison covers standard output only; this search adds the error stream.
        for (const char* secret : {"stored-key", "new-key"})
            EXPECT_EQ((got.out + got.err).find(secret), std::string::npos) << secret;
        std::string xml;
        ASSERT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
        // Masking applies to the listing alone: the store must hold the real value.
        EXPECT_NE(xml.find("value=\"new-key\""), std::string::npos) << xml;
    }
}

// The device masks a parm named Password alone: a copy keeps "Key.Password",
// and the note after a clone names only what the copy lacks.
TEST_F(StoreSafetyTest, TheCloneNoteNamesOnlyTheSecretsTheCopyLacks) {
    const char store[] = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                         "<characteristic type=\"Internet\"><parm name=\"Password\" "
                         "value=\"web-1\"/><parm name=\"Key.Password\" value=\"kept\"/>"
                         "</characteristic></characteristic></wap-provisioningdoc>\n";
    ASSERT_EQ(devplatform::UseMemoryStore(store), S_OK);
    const Outcome got = RunInProcess({"clone", "gprs", "Internet", "Copy"});
    EXPECT_EQ(got.status, 0) << got.err;
    // Compared whole, so a second note about Key.Password would fail the test.
    EXPECT_EQ(got.err, "cmquery: the copy has no Password (secrets are not read back); set it "
                       "with: cmquery set gprs Copy Password -\n");
    std::string xml;
    ASSERT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    // Key.Password must follow the opening tag of Copy directly. In the source, Password comes
    // first, so a copy of it in that place would break the match.
    EXPECT_NE(xml.find("<characteristic type=\"Copy\">\n      <parm name=\"Key.Password\" "
                       "value=\"kept\"/>"),
              std::string::npos)
        << xml;
}

// Once, a set landed on the other entry of the name and said it changed it.
TEST_F(StoreSafetyTest, AStoreWithTwoEntriesOfOneNameIsRefusedAndKept) {
    // The names differ only in case, yet count as one; the values 1 and 3 tell the entries apart.
    const std::string store = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                              "<characteristic type=\"A\"><parm name=\"U\" value=\"1\"/>"
                              "</characteristic><characteristic type=\"a\"><parm name=\"U\" "
                              "value=\"3\"/></characteristic></characteristic>"
                              "</wap-provisioningdoc>\n";
    // A store on disk, not in memory, so that the file itself can be compared afterwards.
    SeedStore(store);
    const StoreFile before = ReadStore(Path("store.xml"));
    const Outcome got = RunInProcess({"--store", Path("store.xml"), "set", "gprs", "A", "U", "9"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find("two characteristics named \"a\" in characteristic \"CM_GPRSEntries\""),
              std::string::npos)
        << got.err;
    // Equality takes in inode and modification time besides the bytes, so replacing the file with
    // identical content would show as well.
    EXPECT_TRUE(ReadStore(Path("store.xml")) == before);
}

// Every allocation of a changing command fails in turn. A run that exits 0
// has committed its change; one that fails has committed nothing. Then
// every allocation after the commit fails in turn: the change stays, and its
// report is printed whole or says it failed.
TEST_F(StoreSafetyTest, ACommittedChangeIsNeverReportedAsFailed) {
    const std::vector<std::vector<std::string>> commands = {
        {"set", "gprs", "Internet", "UserName", "bob"},
        {"clone", "gprs", "Internet", "Copy"},
        {"delete", "proxy", "Office Proxy"},
    };
    std::string before;
    ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
    // Read back instead of using kToolStore directly, so that every comparison is between texts
    // that ReadStoreXml produced.
    ASSERT_EQ(devplatform::ReadStoreXml(&before), S_OK);
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
        // Arms no fault but takes the same output path as the faulty runs, which makes its output
        // comparable with theirs.
        const Outcome clean = RunUnderFault(args, [] {});
        ASSERT_EQ(clean.status, 0) << clean.err;
        std::string after;
        ASSERT_EQ(devplatform::ReadStoreXml(&after), S_OK);
        SweepEnd end;
        // If a command makes 500 allocations, runs 501 to 508 see no fault and the sweep stops
        // there. The upper bound only keeps a sweep that never gets that far from running on.
        for (uint64_t n = 1; n < 200000 && !end.Reached(); ++n) {
            ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
            const Outcome got = RunUnderFault(args, [n] { devplatform::FailAllocation(n); });
            // Counts injected faults, not failed exits, since a run may absorb a fault and still
            // exit 0.
            end.Saw(devplatform::InjectedFailures());
            std::string now;
            ASSERT_EQ(devplatform::ReadStoreXml(&now), S_OK);
            // A change applied in part would equal neither text.
            ASSERT_TRUE(now == before || now == after) << "allocation " << n;
            if (got.status != 0) {
                ASSERT_EQ(now, before) << "allocation " << n << ": committed, yet " << got.err;
                continue;
            }
            ASSERT_EQ(now, after) << "allocation " << n << ": exit 0 without the change";
            // Differing output is accepted only together with the warning.
            if (got.out != clean.out) {
                ASSERT_NE(got.err.find(kReportFailed), std::string::npos)
                    << "allocation " << n << ": " << got.err;
            }
        }
        // Tells a finished sweep from one that ran into the bound.
        EXPECT_TRUE(end.Reached());
        uint64_t warned = 0;
        SweepEnd afterCommit;
        // Here n counts from the commit, so unlike the first sweep no run may leave the old store
        // or exit non-zero.
        for (uint64_t n = 1; n < 200000 && !afterCommit.Reached(); ++n) {
            ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
            const Outcome got =
                RunUnderFault(args, [n] { devplatform::FailAllocationAfterCommit(n); });
            afterCommit.Saw(devplatform::InjectedFailures());
            std::string now;
            ASSERT_EQ(devplatform::ReadStoreXml(&now), S_OK);
            ASSERT_EQ(now, after) << "allocation " << n << " after the commit";
            ASSERT_EQ(got.status, 0) << "allocation " << n << " after the commit: " << got.err;
            if (got.out != clean.out) {
                ASSERT_NE(got.err.find(kReportFailed), std::string::npos)
                    << "allocation " << n << " after the commit: " << got.err;
                ++warned;
            }
        }
        EXPECT_TRUE(afterCommit.Reached());
        // Without at least one warning, the sweep could pass although no fault ever reached the
        // report.
        EXPECT_GT(warned, 0u) << "no allocation after the commit failed its report";
    }
}

} // namespace
