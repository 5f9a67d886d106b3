#include "../internal/tally.h"

namespace devplatform {
namespace internal {

std::atomic<int64_t> tallies[static_cast<size_t>(Tally::Count)];

} // namespace internal
} // namespace devplatform
