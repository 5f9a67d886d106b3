#include "settings_tree.h"

#include <algorithm>
#include <strings.h>

namespace devplatform {
namespace cfgmgr {

const char kMaskedSecret[] = "********";

namespace {
template <class List> auto FindIn(List& list, Setting::Kind kind, const std::string& key) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Setting& s) { return s.kind == kind && s.key == key; });
    return it == list.end() ? nullptr : &*it;
}
} // namespace

Setting* FindChild(std::vector<Setting>& list, Setting::Kind kind, const std::string& key) {
    return FindIn(list, kind, key);
}

const Setting* FindChild(const std::vector<Setting>& list, Setting::Kind kind,
                         const std::string& key) {
    return FindIn(list, kind, key);
}

// Case-blind so that "password" written by hand is protected as well.
bool IsSecretParm(const std::string& name) {
    return strcasecmp(name.c_str(), "Password") == 0;
}

} // namespace cfgmgr
} // namespace devplatform
