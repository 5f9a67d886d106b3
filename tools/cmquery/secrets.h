// Secrets never leave the tool in clear, whatever the store answered.
#ifndef CMQUERY_SECRETS_H
#define CMQUERY_SECRETS_H

#include <string>

namespace cmquery {

extern const char kMaskedSecret[];

// Whether a parameter (its name, or a path ending in it) holds a secret.
bool IsSecretParameter(const std::string& nameOrPath);

// The value as it may be shown for that parameter.
std::string Shown(const std::string& nameOrPath, const std::string& value);

} // namespace cmquery

#endif
