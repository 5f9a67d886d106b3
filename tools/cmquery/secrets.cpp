/*
 * Decides by the last part of a parameter's name whether its value is shown or replaced by the
 * mask.
 */
#include "secrets.h"

#include <strings.h>

namespace cmquery {

namespace {

// "A/B.Pin" gives "Pin"; a name without a separator comes back whole.
std::string LastName(const std::string& nameOrPath) {
    const size_t cut = nameOrPath.find_last_of("/.");
    return cut == std::string::npos ? nameOrPath : nameOrPath.substr(cut + 1);
}

} // namespace

bool IsSecretParameter(const std::string& nameOrPath, const std::vector<std::string>& marked) {
    const std::string name = LastName(nameOrPath);
    if (devplatform::IsSecretParm(name))
        return true;
    // Marked names are cut the same way, so marking "A.Pin" masks "B.pin" too.
    for (const std::string& secret : marked)
        if (strcasecmp(name.c_str(), LastName(secret).c_str()) == 0)
            return true;
    return false;
}

std::string Shown(const std::string& nameOrPath, const std::string& value,
                  const std::vector<std::string>& marked) {
    return IsSecretParameter(nameOrPath, marked) ? kMaskedSecret : value;
}

} // namespace cmquery
