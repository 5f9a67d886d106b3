// The command cases both runners check: the built binary and the command
// layer in-process. Each case starts from kToolStore.
#ifndef TESTS_TOOL_CASES_H
#define TESTS_TOOL_CASES_H

#include <string>
#include <vector>

struct ToolCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out; // exactly
    std::string err; // exactly, or its start when errIsStart
    bool errIsStart;
    // Exchanges with the configuration manager (in-process): 1 for a read,
    // 2 for a query and one submission.
    int exchanges;
};

extern const std::vector<ToolCase> kToolCases;

#endif
