// Loads the library named into a program that did not link it, as a plugin
// host or a script's foreign-function module does: it must find room for
// its thread-local data then too.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_later LIBRARY\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    if (dlclose(library) != 0) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    return 0;
}
