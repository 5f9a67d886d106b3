// Names and values come from stores and documents other people wrote: they
// reach a terminal, a script or a shell only in these forms.
#ifndef CMQUERY_ESCAPE_H
#define CMQUERY_ESCAPE_H

#include <string>
#include <vector>

namespace cmquery {

// What stands at text[i]: a character to show as it is, a control
// character (C0, DEL and the C1 range) or a byte that is no part of valid
// UTF-8 (which a terminal could take for a C1 control), with its length in
// bytes and its code point (for a stray byte, the byte).
struct TextUnit {
    enum Kind { kShown, kControl, kStray } kind;
    size_t length;
    unsigned code;
};
TextUnit UnitAt(const std::string& text, size_t i);

// '\' as "\\", newline as "\n", tab as "\t", every other control character
// and every stray byte as "\xHH" per byte; the rest as it is.
std::string Escaped(const std::string& text);

// A value in aligned output: escaped, "" when empty (and a value that is
// itself two double quotes escaped so that the two stay apart).
std::string Displayed(const std::string& value);

// A field of "NAME:VALUE" lines: escaped, and ':' as "\:".
std::string ColonField(const std::string& text);

// A word a POSIX shell reads back as exactly the text: as it is when it is
// plain, else in single quotes; text with control characters in bash's $'...'.
std::string ShellWord(const std::string& text);

// "cmquery COMMAND OPERAND..." as a shell reads it back, with "--" after
// the command when an operand starts with '-', and "--store FILE" before
// it while a HintedStore lives.
std::string CommandLine(const std::string& command, const std::vector<std::string>& operands);

// For as long as it lives, the hints of CommandLine name this store (none
// when it is empty), so that a pasted hint acts on the store the run used.
// The messages that hold hints are made deep below the command that knows
// the store, hence this one setting for the run.
class HintedStore {
public:
    explicit HintedStore(const std::string& store);
    ~HintedStore();
    HintedStore(const HintedStore&) = delete;
    HintedStore& operator=(const HintedStore&) = delete;

private:
    std::string before_;
};

} // namespace cmquery

#endif
