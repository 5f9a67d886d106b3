// The command line split into the command, its operands and the options.
#ifndef CMQUERY_ARGUMENTS_H
#define CMQUERY_ARGUMENTS_H

#include <string>
#include <vector>

namespace cmquery {

// Options that only some commands take; the commands table says which.
enum CommandOption : unsigned {
    kOptionXml = 1u << 0,
    kOptionDryRun = 1u << 1,
    kOptionAttribute = 1u << 2,
};

struct Options {
    std::string store; // empty: CMUTILS_STORE, else the per-user store
    bool trace = false;
    bool terse = false;
    bool help = false;
    bool version = false;
    bool xml = false;
    bool dryRun = false;
    bool hasAttribute = false;
    std::string attribute;
    unsigned commandOptions = 0; // the CommandOption bits that were given
};

struct Invocation {
    Options options;
    std::string command; // empty when none was given
    std::vector<std::string> operands;
    // The first mistake found (an unknown option, a missing value); empty
    // when the line parsed.
    std::string problem;
};

// Options stand before the command's first operand: everything from there
// on is an operand. The first "--" ends the options and is dropped;
// "--name=value" and "--name value" are the same.
Invocation ParseArguments(const std::vector<std::string>& args);

// "--xml, --dry-run" for those bits.
std::string OptionNames(unsigned commandOptions);

// The help text of the options that take or change something.
std::string OptionHelp(unsigned commandOptions, bool withGlobal);

} // namespace cmquery

#endif
