/*
 * Builds the bash completion script out of the command, option and collection tables. Each
 * command's operand text is reduced to one kind per operand, and these kinds and the command's
 * options become a branch of a shell case statement. The fixed shell text around the branches
 * picks a kind by the operand's position, so the kind words made here and those the script matches
 * have to agree.
 */
#include "arguments.h"
#include "collections.h"
#include "command_table.h"
#include "docs.h"
#include "help_columns.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace cmquery {

namespace {

// What completes one operand word of a usage line: "collection", "entry",
// "command", "file", a list of words ("gprs,proxy"), or "-" for nothing.
std::string OperandKind(const std::string& word) {
    if (word == "COLLECTION" || word == "TYPE")
        return "collection";
    // The script looks entries up in the collection given as the first operand, so a usage line
    // with ENTRY or SOURCE has to begin with that collection.
    if (word == "ENTRY" || word == "SOURCE")
        return "entry";
    if (word == "COMMAND")
        return "command";
    // Tested ahead of the word lists: "FILE|-" would otherwise become the list "FILE,-" and offer
    // the literal word FILE.
    if (word == "FILE" || word.compare(0, 5, "FILE|") == 0)
        return "file";
    if (word.find('|') != std::string::npos) {
        std::string words = word;
        // Commas keep the list a single word, because the script splits the kinds at spaces; it
        // turns the commas into spaces when it offers the words.
        for (char& c : words)
            if (c == '|')
                c = ',';
        return words;
    }
    // A placeholder instead of an empty text, so that the kinds after it keep the same index as
    // their operands.
    return "-";
}

// "collection entry... " for "COLLECTION ENTRY...": one kind a word,
// brackets dropped, "..." after the kind that repeats.
std::string OperandKinds(const Command& c) {
    std::istringstream words(c.operands);
    std::vector<std::string> kinds;
    for (std::string word; words >> word;) {
        word.erase(std::remove(word.begin(), word.end(), '['), word.end());
        word.erase(std::remove(word.begin(), word.end(), ']'), word.end());
        const size_t dots = word.find("...");
        const std::string name = word.substr(0, dots);
        if (!name.empty() && name.compare(0, 2, "--") == 0) {
            // Reads past the value as well: of "[--opt VALUE] ENTRY" only ENTRY becomes a kind, as
            // options take no operand position.
            words >> word; // an option and its value
            continue;
        }
        if (!name.empty())
            kinds.push_back(OperandKind(name));
        // Dots can stand alone: "[ENTRY ...]" gives the words "ENTRY" and "...", and the second
        // has an empty name, so the mark goes on the kind before it. The last test keeps a kind
        // from being marked twice.
        if (dots != std::string::npos && !kinds.empty() &&
            kinds.back().find("...") == std::string::npos)
            kinds.back() += "...";
    }
    std::string text;
    for (const std::string& kind : kinds)
        AddWord(&text, " ", kind);
    return text;
}

std::string OptionWords(unsigned commandOptions) {
    std::string words;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const OptionSpec& o = kOptions[i];
        // An option with commandBit 0 goes with every command; the others need a bit in the mask,
        // so ~0u selects them all.
        if (o.commandBit != 0 && (o.commandBit & commandOptions) == 0)
            continue;
        if (o.shortName != nullptr)
            AddWord(&words, " ", o.shortName);
        AddWord(&words, " ", o.longName);
    }
    return words;
}

// Joined with "|" because the result is a pattern in a shell case. Both groups need at least one
// option, since an empty pattern is a syntax error in bash.
std::string ValueOptions(bool files) {
    std::string names;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const OptionSpec& o = kOptions[i];
        if (o.valueName == nullptr || (std::string(o.valueName) == "FILE") != files)
            continue;
        AddWord(&names, "|", o.longName);
    }
    return names;
}

} // namespace

std::string CompletionScript() {
    std::string commands, cases;
    for (const Command* c = CommandsBegin(); c != CommandsEnd(); ++c) {
        AddWord(&commands, " ", c->name);
        // Names, kinds and options enter the script without any quoting of their own, so they must
        // hold no quotes, "$" or backquotes.
        cases += std::string("        ") + c->name + ") kinds=\"" + OperandKinds(*c) +
                 "\" options=\"" + OptionWords(c->options) + "\" ;;\n";
    }
    std::string collections;
    for (size_t i = 0; i < kCollectionCount; ++i)
        AddWord(&collections, " ", kCollections[i].shortName);
    const std::string fileOptions = ValueOptions(true), wordOptions = ValueOptions(false);
    // The operands already typed give the index of the kind. With the kinds "collection entry..."
    // and two operands before the cursor, at is 2 and last is 1; the last kind repeats, so at goes
    // back to 1 and entry names are offered. Without the dots nothing would be. Options are
    // offered until "--" or the command's first operand sets ended.
    return "# bash completion for cmquery. Made from the command table by cmquery_docs;\n"
           "# scripts/update-cmquery-docs rewrites it.\n"
           "\n"
           "# The entry names of a collection in the store the command line names;\n"
           "# a store named there that does not exist yet is not made by completing.\n"
           "_cmquery_entries() {\n"
           "    local name file=${store[1]:-${store[0]:-}}\n"
           "    file=${file#--store=}\n"
           "    [[ ${#store[@]} -eq 0 || -e $file ]] || return\n"
           "    while IFS= read -r name; do\n"
           "        # list writes only \\\\, \\n, \\t and \\xHH; %q quotes the name itself.\n"
           "        printf -v name '%b' \"$name\"\n"
           "        [[ $name == \"$cur\"* ]] && COMPREPLY+=(\"$(printf '%q' \"$name\")\")\n"
           "    done < <(cmquery \"${store[@]}\" list -- \"$1\" 2>/dev/null)\n"
           "}\n"
           "\n"
           "_cmquery() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local commands=\"" +
           commands +
           "\"\n"
           "    local collections=\"" +
           collections +
           "\"\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n"
           "        " +
           fileOptions +
           ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "        " +
           wordOptions +
           ") return ;;\n"
           "    esac\n"
           "    local i word command= ended= store=() operands=()\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=${COMP_WORDS[i]}\n"
           "        if [[ -z $ended ]]; then\n"
           "            case $word in\n"
           "                --) ended=1; continue ;;\n"
           "                " +
           fileOptions +
           ") store=(\"$word\" \"${COMP_WORDS[i+1]}\"); ((i++)); continue ;;\n"
           "                --store=*) store=(\"$word\"); continue ;;\n"
           "                " +
           wordOptions +
           ") ((i++)); continue ;;\n"
           "                -?*) continue ;;\n"
           "            esac\n"
           "        fi\n"
           "        # Every word after the first operand is an operand too.\n"
           "        if [[ -z $command ]]; then command=$word; else operands+=(\"$word\"); ended=1; "
           "fi\n"
           "    done\n"
           "    local kinds= options=\"" +
           OptionWords(~0u) +
           "\"\n"
           "    case $command in\n" +
           cases +
           "    esac\n"
           "    if [[ -z $ended && $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    if [[ -z $command ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local -a kind=($kinds)\n"
           "    local at=${#operands[@]} last=$((${#kind[@]} - 1))\n"
           "    ((last >= 0 && at > last)) && [[ ${kind[last]} == *... ]] && at=$last\n"
           "    ((at > last)) && return\n"
           "    case ${kind[at]%...} in\n"
           "        collection) COMPREPLY=($(compgen -W \"$collections\" -- \"$cur\")) ;;\n"
           "        entry) _cmquery_entries \"${operands[0]}\" ;;\n"
           "        command) COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\")) ;;\n"
           "        file) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
           "        -) ;;\n"
           "        *) COMPREPLY=($(compgen -W \"${kind[at]//,/ }\" -- \"$cur\")) ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _cmquery cmquery\n";
}

// The closing fence stands on its own line only if ToolUsage ends with a newline.
std::string ReadmeUsage() {
    return "```\n" + ToolUsage() + "```\n";
}

} // namespace cmquery
