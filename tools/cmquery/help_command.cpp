// help: the usage of the tool or of one command, from the command table.
#include "command_table.h"
#include "escape.h"
#include "failure.h"
#include "help_columns.h"

namespace cmquery {

int RunHelp(Session&, const Invocation& inv, std::ostream& out) {
    if (inv.operands.empty()) {
        out << ToolUsage();
        return kExitSuccess;
    }
    const Command* command = FindCommand(inv.operands[0]);
    if (command == nullptr) {
        std::string names;
        for (const Command* c = CommandsBegin(); c != CommandsEnd(); ++c)
            AddWord(&names, ", ", c->name);
        throw UsageError("no command \"" + Escaped(inv.operands[0]) + "\"; commands are " + names);
    }
    out << CommandUsage(*command);
    return kExitSuccess;
}

} // namespace cmquery
