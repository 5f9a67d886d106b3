// A change set as text, a line for each change, for tests to compare.
#ifndef TESTS_SUPPORT_CHANGE_TEXT_H
#define TESTS_SUPPORT_CHANGE_TEXT_H

#include <devplatform/control.h>

#include <string>
#include <vector>

// "changed CM_GPRSEntries/Internet/UserName [old] [new]", one line each.
inline std::string ChangeSetText(const std::vector<devplatform::Change>& changes) {
    std::string text;
    for (const devplatform::Change& c : changes) {
        const char* kind = c.kind == devplatform::Change::Kind::Added     ? "added"
                           : c.kind == devplatform::Change::Kind::Changed ? "changed"
                                                                          : "removed";
        text += std::string(kind) + " " + c.path + " [" + c.oldValue + "] [" + c.newValue + "]\n";
    }
    return text;
}

#endif
