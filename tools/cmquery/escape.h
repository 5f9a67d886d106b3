// Names and values come from stores and documents other people wrote: they
// reach a terminal, a script or a shell only in these forms.
#ifndef CMQUERY_ESCAPE_H
#define CMQUERY_ESCAPE_H

#include <string>
#include <vector>

namespace cmquery {

// The bytes of the control character at text[i] (C0 and DEL: 1, a UTF-8
// encoded C1 control: 2), 0 when there is none; *code gets its code point.
size_t ControlAt(const std::string& text, size_t i, unsigned* code = nullptr);

// '\' as "\\", newline as "\n", tab as "\t", every other control character
// (C0, DEL and the C1 range of UTF-8) as "\xHH" per byte; the rest as it is.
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
// the command when an operand starts with '-'.
std::string CommandLine(const std::string& command, const std::vector<std::string>& operands);

} // namespace cmquery

#endif
