// Builds against the installed package and catches the library's exception.
#include <jxconnmgrutils.h>

#include <devplatform/errors.h>

#include <cstdio>

int main() {
    try {
        CMQuery query(nullptr);
    } catch (const CSimpleExcept& e) {
        std::printf("caught %s\n", e.what());
        return e.m_hr == E_INVALIDARG ? 0 : 1;
    }
    return 1;
}
