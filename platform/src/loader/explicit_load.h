// An explicit load in progress on this thread. While one is, a module that
// refuses its load makes that load fail instead of stopping the process.
#ifndef DEVPLATFORM_LOADER_EXPLICIT_LOAD_H
#define DEVPLATFORM_LOADER_EXPLICIT_LOAD_H

#include <limits.h>

namespace devplatform {
namespace internal {

struct ExplicitLoad {
    bool refused = false;
    char refusingModule[PATH_MAX] = {};
};

// The load in progress on this thread, or null.
ExplicitLoad* CurrentExplicitLoad();

class ExplicitLoadScope {
public:
    explicit ExplicitLoadScope(ExplicitLoad* load);
    ~ExplicitLoadScope();
    ExplicitLoadScope(const ExplicitLoadScope&) = delete;
    ExplicitLoadScope& operator=(const ExplicitLoadScope&) = delete;

private:
    ExplicitLoad* outer_;
};

} // namespace internal
} // namespace devplatform

#endif
