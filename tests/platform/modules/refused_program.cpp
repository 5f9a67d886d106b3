// Linked against the refusing module: it must never reach main.
#include <cstdio>

extern "C" int RefusingModuleAnswer();

int main() {
    std::printf("main ran: %d\n", RefusingModuleAnswer());
    return 0;
}
