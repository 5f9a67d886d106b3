/*
 * Keeps one table of the tool's commands and builds the usage texts from it. Each row joins a
 * command's wording, the options it accepts, its operand limits and the function that runs it;
 * nothing here calls that function or checks the limits. Callers reach the rows through
 * FindCommand or the begin and end pointers. ToolUsage hands CommandsTaking to OptionHelp, so the
 * option list names the commands that take each option.
 */
#include "command_table.h"

#include "collections.h"
#include "failure.h"
#include "help_columns.h"

#include <cctype>
#include <cstdint>

namespace cmquery {

namespace {

// As an upper limit this is a number no operand count exceeds, so "no limit" needs no case of its
// own.
const size_t kMany = SIZE_MAX;

// The two numbers are the least and the most operands, the command itself not counted: show takes
// 1 or 2. They say nothing of PARAM and VALUE coming in pairs. Rows appear in the help in this
// order. A summary starts in lower case and has no full stop, because CommandUsage adds both;
// details are printed as they stand, so they carry their own line breaks, the last one included.
const Command kCommands[] = {
    {"list", "COLLECTION", "the entry names, one a line", "", kOptionJson, 1, 1, RunList},
    {"show", "COLLECTION [ENTRY]", "the parameters of one entry or of every entry",
     "Nested characteristics show as dotted paths (DevSpecificCellular.GPRSInfoAccessPointName),\n"
     "each in the form get reads back as that parameter.\n"
     "An empty value shows as \"\". With -t: NAME:VALUE lines (ENTRY:NAME:VALUE for a\n"
     "whole collection), ':' escaped as \"\\:\".\n",
     kOptionXml | kOptionJson, 1, 2, RunShow},
    {"get", "COLLECTION ENTRY PARAM", "one value, nothing else",
     "PARAM may be a dotted path into a nested characteristic. A name that holds a dot\n"
     "or starts with a quote goes in single quotes, '' standing for a quote\n"
     "(\"'Desc.0409'\", \"Group.'a.b'\"); a path without quotes that names a parm as\n"
     "written (Desc.0409) is that parm. show prints names in this form. An empty value\n"
     "shows as \"\", and with -t as an empty line.\n",
     kOptionJson, 3, 3, RunGet},
    {"set", "COLLECTION ENTRY PARAM VALUE [PARAM VALUE ...]",
     "change values of an entry in one submission",
     "PARAM is read as for get, into nested characteristics that exist; a parameter\n"
     "the entry lacks is added. Options go before COLLECTION: from there on every word\n"
     "is taken as written, so a VALUE may start with '-'.\n"
     "The VALUE \"-\" of a Password (or of a PARAM named by --secret) is read from\n"
     "stdin, one line each, without echo on a terminal.\n"
     "Prints what the submission changed.\n",
     kOptionDryRun | kOptionJson | kOptionSecret, 3, kMany, RunSet},
    {"add", "COLLECTION ENTRY [PARAM VALUE ...]", "a new entry with its values, in one submission",
     "Refuses a name the collection has. PARAM is read as for get; the nested\n"
     "characteristics a dotted PARAM names are made. A VALUE is given as for set.\n"
     "Prints what the submission changed.\n",
     kOptionDryRun | kOptionJson | kOptionSecret, 2, kMany, RunAdd},
    {"clone", "COLLECTION SOURCE NEW", "copy an entry under a new name and submit it",
     "Prints what the submission changed.\n", kOptionDryRun | kOptionJson, 3, 3, RunClone},
    {"delete", "COLLECTION ENTRY...", "remove entries in one submission",
     "Every ENTRY must exist; otherwise nothing is deleted. Prints what the submission\n"
     "changed.\n",
     kOptionDryRun | kOptionJson, 2, kMany, RunDelete},
    {"export", "[COLLECTION ...]", "settings as a provisioning document that apply takes back",
     "Without COLLECTION: every collection and every other characteristic the store\n"
     "holds. Passwords are left out, since the device never gives them; stderr says\n"
     "which. With --json: the types, parameters and nesting, without metadata.\n",
     kOptionJson, 0, kMany, RunExport},
    {"apply", "FILE|-", "submit a provisioning document as it stands",
     "\"-\" reads it from the standard input. Prints what the submission changed, then\n"
     "the answers to its queries as a provisioning document. A refused document\n"
     "changes nothing. With --json the answers are \"answers\" of the change listing.\n",
     kOptionDryRun | kOptionJson, 1, 1, RunApply},
    {"query", "[--attribute NAME] TYPE TEMPLATE [ARG ...]",
     "read the node a query template selects",
     "Each %s of TEMPLATE takes the next ARG as written (quote it yourself). Prints the\n"
     "selected node's value, or with --attribute the value of that attribute.\n",
     kOptionAttribute, 2, kMany, RunQuery},
    {"help", "[COMMAND]", "the usage of the tool or of one command", "", 0, 0, 1, RunHelp},
};

// Built from kExitStatuses, so a status added to that table shows up in the help without a change
// here.
std::string ExitStatusHelp() {
    std::string help;
    for (const ExitStatusRow& row : kExitStatuses)
        help += HelpLine(std::to_string(row.status), row.meaning);
    return help;
}

// For get this gives "cmquery [OPTIONS] get COLLECTION ENTRY PARAM".
std::string Synopsis(const Command& c) {
    return std::string("cmquery [OPTIONS] ") + c.name + " " + c.operands;
}

} // namespace

const Command* CommandsBegin() {
    return kCommands;
}

// One past the last row, for use as a loop's end and not to be dereferenced. It is computed here,
// where the size of the array is known.
const Command* CommandsEnd() {
    return kCommands + sizeof kCommands / sizeof kCommands[0];
}

// kOptionSecret gives "set, add". Given several bits, it lists the commands that take at least one
// of them. The signature has to stay that of OptionHelp's takenBy parameter.
std::string CommandsTaking(unsigned commandBit) {
    std::string names;
    for (const Command& c : kCommands)
        if (c.options & commandBit)
            AddWord(&names, ", ", c.name);
    return names;
}

// The match is exact, with no abbreviations and no folding of case. An unknown or empty name gives
// null; otherwise the pointer leads into the static table and stays valid.
const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

std::string ToolUsage() {
    std::string usage = "Usage: cmquery [OPTIONS] COMMAND [ARGS]\n"
                        "Reads and changes the emulated device's connection-manager settings.\n"
                        "\nCommands:\n";
    for (const Command& c : kCommands)
        usage += HelpLine(std::string(c.name) + " " + c.operands, c.summary);
    // Passing ~0u sets every bit, so the options of all commands are listed along with the common
    // ones.
    usage += "\nCollections:\n" + CollectionNamesHelp() +
             "  any other word is taken as a characteristic type\n"
             "\nOptions stand before the command's first operand; every word after it is an\n"
             "operand, so \"cmquery set gprs NAME Password -x\" sets \"-x\". A first \"--\" ends\n"
             "the options.\n"
             "\nOptions:\n" +
             OptionHelp(~0u, true, CommandsTaking) + "\nExit status:\n" + ExitStatusHelp() +
             "\nRun \"cmquery help COMMAND\" for the usage of a command.\n";
    return usage;
}

std::string CommandUsage(const Command& c) {
    std::string summary = c.summary;
    // Works on a copy, since the table's text is constant. The cast to unsigned char matters
    // because toupper is undefined for negative values other than EOF, which a plain char can
    // hold.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string usage = "Usage: " + Synopsis(c) + "\n" + summary + ".\n" + c.details;
    // A command without options of its own, such as help, gets no empty "Options" section.
    if (c.options != 0)
        usage += "\nOptions:\n" + OptionHelp(c.options, false);
    // With no bits given, only the options whose commandBit is 0 remain. The two calls therefore
    // never list the same option twice.
    usage += "\nCommon options:\n" + OptionHelp(0, true);
    return usage;
}

} // namespace cmquery
