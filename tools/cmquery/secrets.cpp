#include "secrets.h"

#include <strings.h>

namespace cmquery {

const char kMaskedSecret[] = "********";

bool IsSecretParameter(const std::string& nameOrPath) {
    const size_t cut = nameOrPath.find_last_of("/.");
    const std::string name = cut == std::string::npos ? nameOrPath : nameOrPath.substr(cut + 1);
    return strcasecmp(name.c_str(), "Password") == 0;
}

std::string Shown(const std::string& nameOrPath, const std::string& value) {
    return IsSecretParameter(nameOrPath) ? kMaskedSecret : value;
}

} // namespace cmquery
