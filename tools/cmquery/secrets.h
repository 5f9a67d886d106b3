// Secrets never leave the tool in clear, whatever the store answered.
#ifndef CMQUERY_SECRETS_H
#define CMQUERY_SECRETS_H

#include <devplatform/control.h>

#include <string>
#include <vector>

namespace cmquery {

// The device's own rule: "Password" in any case, shown as "********".
using devplatform::kMaskedSecret;

// The names the parm a PARAM operand names may have: its last segment, and
// for a path without quotes each run of its last segments as well, since
// "Key.1" may be the parm "Key.1" as much as "1" in "Key". Throws
// UsageError for a PARAM that does not parse.
std::vector<std::string> ParmNames(const std::string& param);

// The names of the parms marked secret (--secret PARAM), as ParmNames reads
// each.
std::vector<std::string> MarkedParmNames(const std::vector<std::string>& params);

// Whether the parm of this very name holds a secret: a "Password", or one of
// the names `marked` (from MarkedParmNames) holds.
bool IsSecretParameter(const std::string& parm,
                       const std::vector<std::string>& marked = std::vector<std::string>());

// Whether a PARAM operand may name a secret.
bool NamesSecret(const std::string& param,
                 const std::vector<std::string>& marked = std::vector<std::string>());

// The value as it may be shown for the parm of that name.
std::string Shown(const std::string& parm, const std::string& value,
                  const std::vector<std::string>& marked = std::vector<std::string>());

} // namespace cmquery

#endif
