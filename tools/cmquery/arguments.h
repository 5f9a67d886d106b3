// The command line split into the command, its operands and the options.
#ifndef CMQUERY_ARGUMENTS_H
#define CMQUERY_ARGUMENTS_H

#include <cstddef>
#include <string>
#include <vector>

namespace cmquery {

// Options that only some commands take; the commands table says which.
enum CommandOption : unsigned {
    kOptionXml = 1u << 0,
    kOptionDryRun = 1u << 1,
    kOptionAttribute = 1u << 2,
    kOptionJson = 1u << 3,
    kOptionSecret = 1u << 4,
};

struct Options {
    std::string store; // empty: CMUTILS_STORE, else the per-user store
    bool trace = false;
    bool terse = false;
    bool json = false;
    bool help = false;
    bool version = false;
    bool xml = false;
    bool dryRun = false;
    bool hasAttribute = false;
    std::string attribute;
    std::vector<std::string> secrets; // --secret PARAM, in the order given
    unsigned commandOptions = 0;      // the CommandOption bits that were given
};

struct Invocation {
    Options options;
    std::string command; // empty when none was given
    std::vector<std::string> operands;
    // The first mistake found (an unknown option, a missing value); empty
    // when the line parsed.
    std::string problem;
};

struct OptionSpec {
    const char* longName;
    const char* shortName; // null when there is none
    const char* valueName; // null for a switch
    unsigned commandBit;   // 0 for options every command takes
    const char* help;
    void (*apply)(Options* options, const std::string& value);
};

// Every option, in the order the help lists them.
extern const OptionSpec kOptions[];
extern const size_t kOptionCount;

// "-t, --terse" or "    --store FILE": how the help names an option.
std::string OptionLabel(const OptionSpec& option);

// Options stand before the command's first operand: everything from there
// on is an operand. The first "--" ends the options and is dropped;
// "--name=value" and "--name value" are the same.
Invocation ParseArguments(const std::vector<std::string>& args);

// "--xml, --dry-run" for those bits.
std::string OptionNames(unsigned commandOptions);

// The help text of the options every command takes (withGlobal) and of
// those among commandOptions; `takenBy` names the commands of a
// command's own option, or is null to leave that out.
std::string OptionHelp(unsigned commandOptions, bool withGlobal,
                       std::string (*takenBy)(unsigned commandBit) = nullptr);

} // namespace cmquery

#endif
