/*
 * Splits the words of a command line into command, operands and options in one pass, driven by a
 * table that also supplies the help text. ParseArguments finds each option's row through
 * FindOption, and the row says whether a value is needed and holds the function that stores it.
 * Mistakes are not thrown but noted in the result's problem, which the caller has to check. The
 * bits of the command-specific options met are gathered in commandOptions, to be compared with
 * what a command takes.
 */
#include "arguments.h"

#include "escape.h"
#include "help_columns.h"

namespace cmquery {

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// OptionSpec. Those of switches are handed an empty string and ignore it.
const OptionSpec kOptions[] = {
    {"--store", nullptr, "FILE", 0,
     "settings store file (else CMUTILS_STORE, else the per-user store)",
     [](Options* o, const std::string& v) { o->store = v; }},
    {"--trace", nullptr, nullptr, 0, "the library's debug output on stderr",
     [](Options* o, const std::string&) { o->trace = true; }},
    {"--terse", "-t", nullptr, 0, "values only, without alignment or headers",
     [](Options* o, const std::string&) { o->terse = true; }},
    {"--json", nullptr, nullptr, kOptionJson, "one JSON document on stdout instead of lines",
     [](Options* o, const std::string&) { o->json = true; }},
    {"--help", "-h", nullptr, 0, "show this help",
     [](Options* o, const std::string&) { o->help = true; }},
    {"--version", nullptr, nullptr, 0, "show the version",
     [](Options* o, const std::string&) { o->version = true; }},
    {"--xml", nullptr, nullptr, kOptionXml, "print the working document's XML instead",
     [](Options* o, const std::string&) { o->xml = true; }},
    {"--dry-run", nullptr, nullptr, kOptionDryRun,
     "validate and list the changes without committing them",
     [](Options* o, const std::string&) { o->dryRun = true; }},
    {"--attribute", nullptr, "NAME", kOptionAttribute,
     "read attribute NAME of the selected element",
     [](Options* o, const std::string& v) {
         // A repeated --attribute replaces the earlier name, whereas --secret below adds to a
         // list.
         o->hasAttribute = true;
         o->attribute = v;
     }},
    {"--secret", nullptr, "PARAM", kOptionSecret,
     "PARAM is a secret like Password: masked, VALUE - read from stdin",
     [](Options* o, const std::string& v) { o->secrets.push_back(v); }},
};
// Counted here because the header declares the array without its size.
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

namespace {

// The null check must come first: comparing a std::string with a null pointer is undefined.
const OptionSpec* FindOption(const std::string& name) {
    for (const OptionSpec& entry : kOptions)
        if (name == entry.longName || (entry.shortName != nullptr && name == entry.shortName))
            return &entry;
    return nullptr;
}

} // namespace

// Parsing goes on after a mistake and only the first is kept, so later options still count: "--bad
// --help list" yields a problem, help set and the command "list".
Invocation ParseArguments(const std::vector<std::string>& args) {
    Invocation inv;
    bool optionsEnded = false;
    // Kept apart from optionsEnded because an operand ends the options too. In "get gprs -- -x",
    // gprs ends them, yet the "--" is still dropped; a second "--" would be an operand.
    bool dashesSeen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The first "--" is dropped wherever it stands, so that it may still
        // set apart an operand that starts with '-'.
        if (arg == "--" && !dashesSeen) {
            dashesSeen = true;
            optionsEnded = true;
            continue;
        }
        // A lone "-" is too short to be an option and stays an operand, as "apply -" needs.
        const bool looksLikeOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!looksLikeOption) {
            // The command does not end the options, so "list --json gprs" works.
            if (inv.command.empty()) {
                inv.command = arg;
            } else {
                // Whatever follows an operand is one too: a value such as a
                // password that starts with '-' is never read as an option.
                inv.operands.push_back(arg);
                optionsEnded = true;
            }
            continue;
        }
        // Only long options are split, and at the first "=": "--store=a=b" gives the value "a=b",
        // while "-t=1" is looked up whole and is unknown. Without "=", npos makes the name the
        // whole word.
        const size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionSpec* known = FindOption(name);
        if (known == nullptr) {
            if (inv.problem.empty())
                inv.problem = "unknown option " + Escaped(name) + "; see: cmquery --help";
            continue;
        }
        std::string value;
        if (known->valueName == nullptr && equals != std::string::npos) {
            if (inv.problem.empty())
                inv.problem = "option " + name + " takes no value";
            continue;
        }
        if (known->valueName != nullptr) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, so "--store --json" names a store
                // "--json". Advancing i keeps the loop from reading that word again.
                value = args[++i];
            } else {
                if (inv.problem.empty())
                    inv.problem = "option " + name + " needs " + known->valueName;
                continue;
            }
            // Covers both "--store=" and a separate empty word.
            if (value.empty()) {
                if (inv.problem.empty())
                    inv.problem = "option " + name + " needs " + known->valueName +
                                  ", not an empty word; leave the option out for the default";
                continue;
            }
        }
        // Reached only by a well-formed option; a rejected one leaves neither a value nor its bit
        // behind.
        known->apply(&inv.options, value);
        inv.options.commandOptions |= known->commandBit;
    }
    return inv;
}

// Options that every command takes have no bit and so do not appear here.
std::string OptionNames(unsigned commandOptions) {
    std::string names;
    for (const OptionSpec& entry : kOptions)
        if (entry.commandBit & commandOptions)
            AddWord(&names, ", ", entry.longName);
    return names;
}

// Four spaces stand in for "-t, " so that the long names line up.
std::string OptionLabel(const OptionSpec& option) {
    std::string label = option.shortName != nullptr
                            ? std::string(option.shortName) + ", " + option.longName
                            : std::string("    ") + option.longName;
    if (option.valueName != nullptr)
        label += std::string(" ") + option.valueName;
    return label;
}

std::string OptionHelp(unsigned commandOptions, bool withGlobal,
                       std::string (*takenBy)(unsigned commandBit)) {
    std::string help;
    for (const OptionSpec& entry : kOptions) {
        const bool wanted =
            entry.commandBit == 0 ? withGlobal : (commandOptions & entry.commandBit);
        if (!wanted)
            continue;
        std::string text = entry.help;
        // With CommandsTaking as takenBy, the text of --xml ends in "(show)".
        if (entry.commandBit != 0 && takenBy != nullptr)
            text += " (" + takenBy(entry.commandBit) + ")";
        help += HelpLine(OptionLabel(entry), text);
    }
    return help;
}

} // namespace cmquery
