// Store-file faults seen through the library: each failing file operation
// fails the exchange with a configuration-manager code and a reason naming
// the error, the store file keeps its old bytes, and nothing leaks. The
// emulator's own tests cover the same faults on bare submissions.
#include "library/library_fixture.h"
#include "query_state.h"
#include "store_files.h"
#include "support/stray_files.h"

#include <cerrno>
#include <cstring>

namespace faults {
namespace {

using devplatform::FileOp;

using StoreFault = StoreFolderTest;

// The first test runs every row; the second skips rows without reading, which leaves open and
// read. The first also looks for the strerror text of err in the reported reason.
const struct {
    const char* name;
    FileOp op;
    int err;
    bool reading; // a query meets it too, not only a change
} kFaults[] = {
    {"open", FileOp::Open, EACCES, true},     {"read", FileOp::Read, EIO, true},
    {"write", FileOp::Write, ENOSPC, false},  {"flush", FileOp::Flush, EIO, false},
    {"rename", FileOp::Rename, EXDEV, false}, {"lock", FileOp::Lock, ENOLCK, false},
    {"chmod", FileOp::Chmod, EPERM, false},
};

TEST_F(StoreFault, EachFailingFileOperationFailsTheSendAndKeepsTheFile) {
    // Written once, before the loop: each pass starts from the bytes the previous failure left, so
    // damage done by one pass would show in the later ones too.
    const std::string& store = folder_.UseStore(kFixtureStore);
    for (const auto& f : kFaults) {
        SCOPED_TRACE(f.name);
        const devplatform::LiveCounts live = devplatform::Live();
        {
            // Built and edited before the fault is armed, so the fault can hit only the send and
            // not the constructor, which reads the store as well. The inner scope destroys the
            // query before the live counts are compared.
            CMQuery q(W(u"CM_GPRSEntries"));
            q.UpdateParamValue(kEntryTemplate, Args{W(u"CM_GPRSEntries"), W(u"Internet")},
                               W(u"UserName"), W(u"carol"));
            const std::string document = DocumentXml(q);
            devplatform::FailFileOp(f.op, f.err);
            const LONG hr = q.SendConfigDocument();
            devplatform::ClearFileFaults();
            EXPECT_EQ(hr, CFGMGR_E_TRANSACTION_FAILED);
            EXPECT_NE(devplatform::LastCfgError().find(std::strerror(f.err)), std::string::npos)
                << devplatform::LastCfgError();
            EXPECT_EQ(FileBytes(store), kFixtureStore);
            EXPECT_EQ(StrayFiles(store), "");
            EXPECT_EQ(DocumentXml(q), document) << "the edit stays for the next send";
        }
        EXPECT_EQ(devplatform::Live(), live);
    }
    // With no fault armed the same edit goes through, so the failed passes left nothing behind
    // that blocks a later send.
    CMQuery q(W(u"CM_GPRSEntries"));
    q.UpdateParamValue(kEntryTemplate, Args{W(u"CM_GPRSEntries"), W(u"Internet")}, W(u"UserName"),
                       W(u"carol"));
    EXPECT_EQ(q.SendConfigDocument(), S_OK) << devplatform::LastCfgError();
    // The fixture store has no carol, so a match can only come from this send.
    EXPECT_NE(FileBytes(store).find("\"carol\""), std::string::npos);
}

TEST_F(StoreFault, AFailingReadOfTheStoreFailsTheConstructor) {
    const std::string& store = folder_.UseStore(kFixtureStore);
    for (const auto& f : kFaults) {
        if (!f.reading)
            continue;
        SCOPED_TRACE(f.name);
        const devplatform::LiveCounts live = devplatform::Live();
        devplatform::FailFileOp(f.op, f.err);
        // The query is local to the lambda, so nothing outlives the call. Both rows expect the
        // same message: the errno text is not part of the exception.
        const ExceptionFields fields = CatchFields([] { CMQuery q(W(u"CM_GPRSEntries")); });
        devplatform::ClearFileFaults();
        EXPECT_EQ(fields,
                  (ExceptionFields{CFGMGR_E_TRANSACTION_FAILED,
                                   u"Failed to initialize query document", "CMQuery::CMQuery"}));
        EXPECT_EQ(FileBytes(store), kFixtureStore);
        EXPECT_EQ(devplatform::Live(), live);
    }
}

} // namespace
} // namespace faults
