// Secrets never leave the tool in clear, whatever the store answered.
#ifndef CMQUERY_SECRETS_H
#define CMQUERY_SECRETS_H

#include <devplatform/control.h>

#include <string>
#include <vector>

namespace cmquery {

// The device's own rule: "Password" in any case, shown as "********".
using devplatform::kMaskedSecret;

// Whether a parameter (its name, or a path ending in it) holds a secret: a
// "Password", or one of the names the user marked secret (--secret).
bool IsSecretParameter(const std::string& nameOrPath,
                       const std::vector<std::string>& marked = std::vector<std::string>());

// The value as it may be shown for that parameter.
std::string Shown(const std::string& nameOrPath, const std::string& value,
                  const std::vector<std::string>& marked = std::vector<std::string>());

} // namespace cmquery

#endif
