#include "secrets.h"

#include "parameter_path.h"

#include <strings.h>

namespace cmquery {

std::vector<std::string> ParmNames(const std::string& param) {
    const ParameterPath path = ParseParameterPath(param);
    const std::vector<std::string>& s = path.segments;
    std::vector<std::string> names = {s.back()};
    if (path.quoted)
        return names;
    for (size_t i = s.size() - 1; i-- > 0;)
        names.push_back(s[i] + "." + names.back());
    return names;
}

std::vector<std::string> MarkedParmNames(const std::vector<std::string>& params) {
    std::vector<std::string> names;
    for (const std::string& param : params)
        for (const std::string& name : ParmNames(param))
            names.push_back(name);
    return names;
}

bool IsSecretParameter(const std::string& parm, const std::vector<std::string>& marked) {
    if (devplatform::IsSecretParm(parm))
        return true;
    for (const std::string& secret : marked)
        if (strcasecmp(parm.c_str(), secret.c_str()) == 0)
            return true;
    return false;
}

bool NamesSecret(const std::string& param, const std::vector<std::string>& marked) {
    for (const std::string& name : ParmNames(param))
        if (IsSecretParameter(name, marked))
            return true;
    return false;
}

std::string Shown(const std::string& parm, const std::string& value,
                  const std::vector<std::string>& marked) {
    return IsSecretParameter(parm, marked) ? kMaskedSecret : value;
}

} // namespace cmquery
