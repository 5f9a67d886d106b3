/*
 * Turns a command line into output and an exit status. The parsed arguments pass a row of checks
 * on the command, its operands and its options, and only when all of them hold is a Session made
 * and the command's own function called from the table. The failures foreseen here end as a
 * message on err and a status, with the usage text added when the command line was at fault.
 * Running out of memory is caught at the outermost level, so it is covered during parsing too.
 */
#include "run.h"

#include "command_table.h"
#include "escape.h"
#include "failure.h"
#include "session.h"

#include <devplatform/control.h>

#include <new>

namespace cmquery {

namespace {

int UsageFailure(std::ostream& err, const std::string& problem, const std::string& usage) {
    err << "cmquery: " << problem << '\n' << usage;
    return kExitUsage;
}

// Options that ask for two things at once.
const char* Clash(const Options& options) {
    if (options.json && options.terse)
        return "--json and -t ask for two forms of output; choose one";
    if (options.json && options.xml)
        return "--json and --xml ask for two forms of output; choose one";
    return nullptr;
}

int RunCommand(const Command& command, const Invocation& inv, std::ostream& out,
               std::ostream& err) {
    const size_t count = inv.operands.size();
    if (count < command.minOperands || count > command.maxOperands)
        return UsageFailure(err,
                            std::to_string(count) + " operand" + (count == 1 ? "" : "s") +
                                " given; " + command.name + " takes " + command.operands,
                            CommandUsage(command));
    // The options given that this command does not list. With 0b110 given and 0b010 taken, 0b110 &
    // ~0b010 leaves 0b100, so the message names just the option that does not belong.
    const unsigned foreign = inv.options.commandOptions & ~command.options;
    if (foreign != 0)
        return UsageFailure(err,
                            command.name + std::string(" does not take ") + OptionNames(foreign) +
                                "; that is for " + CommandsTaking(foreign),
                            CommandUsage(command));
    if (const char* clash = Clash(inv.options))
        return UsageFailure(err, clash, CommandUsage(command));
    try {
        // Made inside the try, as the constructor itself can throw ToolError. The session is
        // destroyed before a catch block below runs, so a lock it holds is let go before the
        // failure is printed.
        Session session(inv.options, err);
        // Every command that changes the store takes --dry-run; a dry run
        // (the option or CMUTILS_DRY_RUN) commits nothing and needs no hold.
        if ((command.options & kOptionDryRun) && !devplatform::DryRunInEffect())
            session.HoldStoreFromOpen();
        return command.run(session, inv, out);
    } catch (const UsageError& e) {
        // Wrong use that shows only while the command runs, such as a PARAM without its VALUE in
        // PairValues, is answered like the checks above.
        return UsageFailure(err, e.what(), CommandUsage(command));
    } catch (const ToolError& e) {
        err << "cmquery: " << e.what() << '\n';
        return e.status;
    } catch (const CSimpleExcept& e) {
        const ToolError failure = LibraryFailure(e);
        err << "cmquery: " << failure.what() << '\n';
        return failure.status;
    }
}

int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Invocation inv = ParseArguments(args);
    const Command* command = inv.command.empty() ? nullptr : FindCommand(inv.command);
    // Tested before inv.problem, so a line with both a wrong command and another mistake is told
    // about the command.
    if (!inv.command.empty() && command == nullptr)
        return UsageFailure(err,
                            "unknown command \"" + Escaped(inv.command) +
                                "\"; see the commands with: cmquery help",
                            ToolUsage());
    // Comes before the help and version answers: a malformed line fails even when it also asks for
    // one of them.
    if (!inv.problem.empty())
        return UsageFailure(err, inv.problem, command ? CommandUsage(*command) : ToolUsage());
    if (inv.options.help) {
        out << (command ? CommandUsage(*command) : ToolUsage());
        return kExitSuccess;
    }
    if (inv.options.version) {
        out << "cmquery " << CMQUERY_VERSION << '\n';
        return kExitSuccess;
    }
    // Help and version work without a command, so its absence becomes an error only here.
    if (command == nullptr)
        return UsageFailure(err, "no command given", ToolUsage());
    return RunCommand(*command, inv, out, err);
}

} // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        return Dispatch(args, out, err);
    } catch (const std::bad_alloc&) {
        // A plain literal, so that the report needs no string built while memory is short.
        err << "cmquery: out of memory\n";
        return kExitFailure;
    }
}

} // namespace cmquery
