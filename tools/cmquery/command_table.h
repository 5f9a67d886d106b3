// Every command with its usage, its operands and the options it takes.
#ifndef CMQUERY_COMMAND_TABLE_H
#define CMQUERY_COMMAND_TABLE_H

#include "commands.h"

#include <cstddef>
#include <string>

namespace cmquery {

struct Command {
    const char* name;
    const char* operands; // "COLLECTION [ENTRY]"
    const char* summary;  // one line for the tool's usage
    const char* details;  // more lines for the command's own usage
    unsigned options;     // CommandOption bits it takes
    size_t minOperands;
    size_t maxOperands;
    CommandHandler run;
};

// The table, in the order the usage lists it.
const Command* CommandsBegin();
const Command* CommandsEnd();

// "set, clone, delete": the commands that take a command's own option.
std::string CommandsTaking(unsigned commandBit);

// Null for a name that is no command.
const Command* FindCommand(const std::string& name);

// The tool's usage, and one command's.
std::string ToolUsage();
std::string CommandUsage(const Command& command);

} // namespace cmquery

#endif
