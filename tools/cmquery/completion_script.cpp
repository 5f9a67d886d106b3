#include "arguments.h"
#include "collections.h"
#include "command_table.h"
#include "docs.h"
#include "help_columns.h"

#include <sstream>
#include <vector>

namespace cmquery {

namespace {

// What completes one operand word of a usage line: "collection", "entry",
// "command", a list of words ("gprs proxy"), or "-" for nothing; "..." at
// the end when it repeats.
std::string OperandKind(std::string word) {
    std::string repeat;
    if (word.size() > 3 && word.compare(word.size() - 3, 3, "...") == 0) {
        repeat = "...";
        word.erase(word.size() - 3);
    }
    if (!word.empty() && word.front() == '[')
        word.erase(0, 1);
    if (!word.empty() && word.back() == ']')
        word.pop_back();
    if (word == "COLLECTION" || word == "TYPE")
        return "collection" + repeat;
    if (word == "ENTRY" || word == "SOURCE")
        return "entry" + repeat;
    if (word == "COMMAND")
        return "command" + repeat;
    if (word.find('|') != std::string::npos) {
        for (char& c : word)
            if (c == '|')
                c = ',';
        return word + repeat;
    }
    return "-";
}

// "collection entry -" for "COLLECTION ENTRY PARAM ...".
std::string OperandKinds(const Command& c) {
    std::istringstream words(c.operands);
    std::string kinds;
    for (std::string word; words >> word;) {
        if (word.front() == '[' && word.find(']') == std::string::npos)
            break; // an optional group: nothing more to complete
        AddWord(&kinds, " ", OperandKind(word));
    }
    return kinds;
}

std::string OptionWords(unsigned commandOptions) {
    std::string words;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const OptionSpec& o = kOptions[i];
        if (o.commandBit != 0 && (o.commandBit & commandOptions) == 0)
            continue;
        if (o.shortName != nullptr)
            AddWord(&words, " ", o.shortName);
        AddWord(&words, " ", o.longName);
    }
    return words;
}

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
        cases += std::string("        ") + c->name + ") kinds=\"" + OperandKinds(*c) +
                 "\" options=\"" + OptionWords(c->options) + "\" ;;\n";
    }
    std::string collections;
    for (size_t i = 0; i < kCollectionCount; ++i)
        AddWord(&collections, " ", kCollections[i].shortName);
    const std::string fileOptions = ValueOptions(true), wordOptions = ValueOptions(false);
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
           "        -) ;;\n"
           "        *) COMPREPLY=($(compgen -W \"${kind[at]//,/ }\" -- \"$cur\")) ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _cmquery cmquery\n";
}

std::string ReadmeUsage() {
    return "```\n" + ToolUsage() + "```\n";
}

} // namespace cmquery
