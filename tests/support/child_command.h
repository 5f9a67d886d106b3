// The words that start one of the build's own programs from a test: the
// program itself, or the cross-build's emulator followed by the program.
#ifndef TESTS_SUPPORT_CHILD_COMMAND_H
#define TESTS_SUPPORT_CHILD_COMMAND_H

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> ChildCommand(const std::string& program) {
    std::vector<std::string> words;
    std::istringstream emulator(CMUTILS_TEST_EMULATOR);
    for (std::string word; emulator >> word;)
        words.push_back(word);
    words.push_back(program);
    return words;
}

#endif
