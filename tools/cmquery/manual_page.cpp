/*
 * Builds the manual page as one string of roff source. Commands, options, collections and exit
 * statuses come from their tables, while the prose and the environment settings are constants
 * here. Roff escapes a piece of text before markup is put around it; running it over finished
 * markup would turn \fB into \efB and print it as text. ManualPage appends the sections in page
 * order and leaves writing the result to its caller.
 */
#include "arguments.h"
#include "collections.h"
#include "command_table.h"
#include "docs.h"
#include "failure.h"

#include <cctype>

namespace cmquery {

namespace {

struct Setting {
    const char* name;
    const char* meaning;
};

// These meanings are printed as they stand, so each ends with its own full stop, unlike the option
// and exit status texts, which get theirs when the page is put together.
const Setting kSettings[] = {
    {"CMUTILS_STORE", "The settings store file. Default: $XDG_STATE_HOME/connmgrutils/store.xml, "
                      "else ~/.local/state/connmgrutils/store.xml; made from the sample device on "
                      "first use. The --store option wins over it."},
    {"CMUTILS_DEBUG_OUTPUT", "Where the library's debug output goes: \"stderr\" or a file path "
                             "(appended to). A destination that cannot be opened is reported "
                             "once."},
    {"CMUTILS_ZONE_MASK", "Replaces the library's debug-zone mask (\"0x7\" or decimal): bit 0 "
                          "entry and exit lines, bit 1 errors, bit 2 the XPath of each selection. "
                          "A malformed mask is reported once and ignored."},
    {"CMUTILS_LOCK_WAIT_MS", "How long a changing command waits for another cmquery run to "
                             "finish with the store, in milliseconds (default 10000); then it "
                             "changes nothing and exits 3."},
    {"CMUTILS_DRY_RUN", "\"1\": every submission is a dry run, as with --dry-run; the changing "
                        "commands say so."},
    {"CMUTILS_DENY_ACCESS", "Any value but empty or \"0\" denies the access right: the library "
                            "refuses to load."},
    {"CMUTILS_SAMPLE_DEVICE", "The sample device a new store is made from."},
};

// Paragraphs splits this text at its newlines, so a newline belongs only at the end of a paragraph
// and the pieces in between need their own spaces.
const char kDescription[] =
    "cmquery reads and changes the connection-manager settings of the emulated device (GPRS, "
    "proxy and PPP entries, mappings and networks) through the device library's CMQuery class "
    "and the configuration-manager emulator. Each changing command makes one submission and "
    "lists what it changed, one change a line.\n"
    "Options stand before the command's first operand; every word from there on is an "
    "operand, so an entry name or a value may start with \"-\". A first \"--\" ends the "
    "options as well.\n"
    "Passwords are never shown: the device answers them as \"********\".\n";

// The backslashes here are escaped for C++ alone: "\\n" is a backslash and an n on the page, and
// Roff adds the escape that roff needs.
const char kOutput[] =
    "Names and values come from stores and documents other people wrote. Whatever the form, "
    "no control character reaches the output raw: a backslash is written as \"\\\\\", a "
    "newline as \"\\n\", a tab as \"\\t\", and every other control character, and "
    "every byte that is no part of valid UTF-8, as \"\\xHH\" per byte. "
    "In aligned output an empty value shows as \"\"; with -t it is an empty field.\n"
    "With -t, show prints NAME:VALUE lines (ENTRY:NAME:VALUE for a whole collection) with "
    "\":\" escaped as \"\\:\", and a change listing prints one change a line as four "
    "tab-separated fields: the kind (\"+\", \"~\" or \"-\"), the path, the old value and the "
    "new value, the missing side empty.\n"
    "With --json each command prints one JSON document on one line. list: {\"collection\", "
    "\"entries\": [NAME...]}. show: {\"collection\", \"entries\": [{\"name\", \"parameters\": "
    "{NAME: VALUE...}}...]}. get: {\"collection\", \"entry\", \"parameter\", \"value\"}. "
    "export: {\"characteristics\": [{\"type\", \"parameters\": {NAME: VALUE...}, "
    "\"characteristics\": [...]}...], \"left_out\": [PATH...]}, the passwords left out named "
    "in \"left_out\". A "
    "change listing: {\"dry_run\": BOOL, \"changes\": [{\"kind\": \"added\"|\"changed\"|"
    "\"removed\", \"path\", \"old\", \"new\"}...]}, \"old\" null for an addition and \"new\" "
    "null for a removal; apply adds \"answers\", its queries answered in the form of export's "
    "\"characteristics\". Passwords are \"********\" here too.\n";

// Printed between .nf and .fi, so each newline is kept as a line break. The last one is needed as
// well, because .fi must begin a line of its own.
const char kExamples[] = "cmquery list gprs\n"
                         "cmquery -t show gprs 'Example Internet'\n"
                         "cmquery --json get gprs 'Example Internet' UserName\n"
                         "cmquery set --dry-run gprs 'Example Internet' UserName alice\n"
                         "printf '%s\\n' \"$secret\" | cmquery set gprs 'Example Internet' "
                         "Password -\n"
                         "cmquery clone gprs 'Example MMS' 'Example MMS 2'\n";

// Text as roff reads it: backslashes and dashes escaped, no line starting
// with a control character, each paragraph its own .PP.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // roff takes a line that begins with a dot or an apostrophe as a request; the zero-width
        // \& before it makes it text. The start of the string counts as a line start too, since a
        // caller may put it there.
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        lineStart = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Each newline ends a paragraph: "a\nb\n" gives ".PP\na\n.PP\nb\n". A final newline opens no empty
// paragraph, because start then equals the size and the loop ends.
std::string Paragraphs(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out += ".PP\n" + Roff(text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

// Makes one line of details laid out over several, so that roff fills them as running text after
// the summary: "a\nb\n" becomes "a b". Spaces at the end, the last newline included, are dropped.
std::string Joined(const std::string& details) {
    std::string out = details;
    for (char& c : out)
        if (c == '\n')
            c = ' ';
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string OptionItem(const OptionSpec& option) {
    // .TP takes the next input line as the item's tag, so the names and the value must stay
    // together on one line, with the help text on the line after it.
    std::string label =
        option.shortName != nullptr ? "\\fB" + Roff(option.shortName) + "\\fR, " : std::string();
    label += "\\fB" + Roff(option.longName) + "\\fR";
    if (option.valueName != nullptr)
        label += std::string(" \\fI") + option.valueName + "\\fR";
    std::string text = option.help;
    // An option whose commandBit is zero gets no list of commands. The full stop is added after
    // the list, so the help text itself must not end with one.
    if (option.commandBit != 0)
        text += " (" + CommandsTaking(option.commandBit) + ")";
    return ".TP\n" + label + "\n" + Roff(text) + ".\n";
}

} // namespace

std::string ManualPage() {
    // CMQUERY_VERSION is joined to its neighbours by the compiler, so it must be a string literal.
    // The requests .nh and .ad l turn off hyphenation and justification, which would otherwise
    // split or space out names and commands.
    std::string page = ".\\\" Made from the command table by cmquery_docs; "
                       "scripts/update-cmquery-docs rewrites it.\n"
                       ".TH CMQUERY 1 \"\" \"connmgrutils " CMQUERY_VERSION "\" \"User Commands\"\n"
                       ".nh\n.ad l\n"
                       ".SH NAME\n"
                       "cmquery \\- read and change the emulated device's connection\\-manager "
                       "settings\n"
                       ".SH SYNOPSIS\n";
    // The .br after each command keeps its synopsis on a line of its own; roff would otherwise run
    // them together.
    for (const Command* c = CommandsBegin(); c != CommandsEnd(); ++c)
        page += ".B cmquery\n[\\fIOPTIONS\\fR] \\fB" + Roff(c->name) + "\\fR " + Roff(c->operands) +
                "\n.br\n";
    page += ".SH DESCRIPTION\n" + Paragraphs(kDescription) + ".SH COMMANDS\n";
    for (const Command* c = CommandsBegin(); c != CommandsEnd(); ++c) {
        std::string summary = c->summary;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold. A full stop follows the summary below, so the table's text
        // goes without one.
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
        page += ".TP\n\\fB" + Roff(c->name) + "\\fR " + Roff(c->operands) + "\n" + Roff(summary) +
                ". " + Roff(Joined(c->details)) + "\n";
    }
    page += ".SH COLLECTIONS\nA COLLECTION is one of these short names, or any other word "
            "taken as a characteristic type.\n";
    // The collection names keep their own line layout inside .nf. Their text has to end in a
    // newline, or .fi would land in the middle of a line and be printed.
    page += ".PP\n.nf\n" + Roff(CollectionNamesHelp()) + ".fi\n";
    page += ".SH OPTIONS\n";
    for (size_t i = 0; i < kOptionCount; ++i)
        page += OptionItem(kOptions[i]);
    page += ".SH OUTPUT\n" + Paragraphs(kOutput);
    page += ".SH EXIT STATUS\n";
    // The status is an unscoped enum and converts to int, so kExitStoreBusy is printed as 3.
    for (const ExitStatusRow& row : kExitStatuses)
        page += ".TP\n.B " + std::to_string(row.status) + "\n" + Roff(row.meaning) + ".\n";
    page += ".SH ENVIRONMENT\n";
    for (const Setting& s : kSettings)
        page += ".TP\n.B " + Roff(s.name) + "\n" + Roff(s.meaning) + "\n";
    page += ".SH EXAMPLES\n.nf\n" + Roff(kExamples) + ".fi\n";
    page += ".SH SEE ALSO\nThe README of connmgrutils.\n";
    return page;
}

} // namespace cmquery
