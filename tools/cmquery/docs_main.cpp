// cmquery_docs man|completion|readme: the texts kept beside the tool, as
// the command table makes them.
#include "docs.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    struct Text {
        const char* name;
        std::string (*make)();
    };
    const Text texts[] = {{"man", cmquery::ManualPage},
                          {"completion", cmquery::CompletionScript},
                          {"readme", cmquery::ReadmeUsage}};
    for (const Text& t : texts)
        if (argc == 2 && std::strcmp(argv[1], t.name) == 0) {
            std::cout << t.make();
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
    std::cerr << "usage: cmquery_docs man|completion|readme\n";
    return 2;
}
