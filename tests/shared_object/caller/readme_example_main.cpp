// Runs the README's C++ example (compiled in beside this file) against a
// fresh store, then reads the store back through the library: every edit the
// example makes must have reached the configuration manager.
#include <jxconnmgrutils.h>

#include <cstdio>
#include <list>
#include <string>

void RunReadmeExample();

namespace {

// Keeps the low byte of each unit, so only ASCII text survives intact; null gives an empty string.
std::string Narrow(const WCHAR* text) {
    std::string narrow;
    for (; text && *text; ++text)
        narrow += static_cast<char>(*text);
    return narrow;
}

// The name replaces %s in the selection. A null node means absent; a returned node carries a
// reference that is released here.
bool HasEntry(CMQuery& gprs, const WCHAR* name) {
    std::list<const WCHAR*> args;
    args.push_back(name);
    LONG hr = 0;
    IXMLDOMNode* node = gprs.ExecuteXPathQuery(
        WTEXT("/wap-provisioningdoc/characteristic/characteristic[@type=\"%s\"]"), args, &hr);
    if (!node)
        return false;
    node->Release();
    return true;
}

std::string UserName(CMQuery& gprs, const WCHAR* entry) {
    std::list<const WCHAR*> args;
    args.push_back(entry);
    WCHAR value[] = {'v', 'a', 'l', 'u', 'e', 0};
    // The third argument names the attribute to read, so the selection stops at the parm element
    // instead of ending in /@value.
    WCHAR* text = gprs.QueryParamStrValue(
        WTEXT("//characteristic[@type=\"%s\"]/parm[@name=\"UserName\"]"), args, value);
    std::string narrow = Narrow(text);
    // The returned text belongs to the caller and is freed only after it has been copied.
    LocalFree(text);
    return narrow;
}

} // namespace

int main() {
    RunReadmeExample();
    try {
        // Built after the example has run, so this query loads the store as the example left it.
        CMQuery gprs(WTEXT("CM_GPRSEntries"));
        std::string user = UserName(gprs, WTEXT("Example Internet"));
        bool cloned = HasEntry(gprs, WTEXT("Example MMS 2"));
        bool deleted = !HasEntry(gprs, WTEXT("Example Work APN"));
        std::printf("UserName %s, clone %s, deleted entry %s\n", user.c_str(),
                    cloned ? "present" : "missing", deleted ? "gone" : "still there");
        return user == "alice" && cloned && deleted ? 0 : 1;
    } catch (const CSimpleExcept& e) {
        std::printf("reading the store back failed: %s (0x%08x)\n", e.what(),
                    static_cast<unsigned>(e.m_hr));
        return 1;
    }
}
