#include "../internal/node_pool.h"

#include <libxml/tree.h>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/single_threaded.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define CMUTILS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CMUTILS_UNDER_ASAN 1
#endif
#endif

#ifdef CMUTILS_UNDER_ASAN
const bool kUnderAddressSanitizer = true;
#else
const bool kUnderAddressSanitizer = false;
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace devplatform {
namespace dom {
namespace {

// Address space only: pages are made writable as blocks use them. A pool
// whose span is used up leaves the rest of its size to the heap.
const size_t kSpanBytes = sizeof(void*) == 8 ? size_t(4) << 30 : size_t(64) << 20;
const size_t kGrowthBytes = size_t(2) << 20;
// Pages a pool keeps once empty, as the heap keeps what lies below its top.
const size_t kKeptBytes = size_t(64) << 20;

// Blocks sit one after another from the span's start, so each is aligned
// to the largest power of two dividing its size, as much as any object of
// that size needs.
class Pool {
public:
    explicit constexpr Pool(size_t blockBytes) : blockBytes_(blockBytes) {}

    void Reserve(size_t bytes) {
        void* span =
            mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (span == MAP_FAILED)
            return;
        base_ = unused_ = writable_ = static_cast<char*>(span);
        end_ = limit_ = base_ + bytes;
    }

    bool reserved() const { return base_ != nullptr; }

    size_t blockBytes() const { return blockBytes_; }
    size_t live() const { return live_; }
    bool Holds(const void* block) const {
        const char* at = static_cast<const char*>(block);
        return at >= base_ && at < end_;
    }

    void* Take() {
        void* block = freed_;
        if (block) {
            freed_ = *static_cast<void**>(block);
        } else {
            if (size_t(writable_ - unused_) < blockBytes_ && !Grow())
                return nullptr;
            block = unused_;
            unused_ += blockBytes_;
        }
        ++live_;
        return block;
    }

    void Give(void* block) {
        // A block freed twice would empty the pool early, or be handed out
        // twice: stop here, as the heap does, when it is plain to see.
        if (live_ == 0 || block == freed_ || static_cast<char*>(block) >= unused_)
            Abort("a node freed twice, or never taken");
        *static_cast<void**>(block) = freed_;
        freed_ = block;
        if (--live_ == 0)
            StartAgain();
    }

private:
    [[noreturn]] static void Abort(const char* why) {
        std::fprintf(stderr, "node pool: %s\n", why);
        std::abort();
    }

    bool Grow() {
        const size_t step = std::min(kGrowthBytes, size_t(limit_ - writable_));
        if (step < blockBytes_)
            return false;
        if (mprotect(writable_, step, PROT_READ | PROT_WRITE) != 0) {
            // Out of memory the system will commit: the heap serves from now on.
            limit_ = writable_;
            return false;
        }
        writable_ += step;
        return true;
    }

    // Every block is back: the next ones are cut from the span's start
    // again. The kernel may take the pages past the first kKeptBytes if it
    // needs them (advice; a kernel without it keeps them): the call costs
    // milliseconds for a large document, and the pages up to there are
    // what the next one will use.
    void StartAgain() {
        const size_t used = size_t(unused_ - base_);
        if (used > kKeptBytes)
            madvise(base_ + kKeptBytes, used - kKeptBytes, MADV_FREE);
        unused_ = base_;
        freed_ = nullptr;
    }

    size_t blockBytes_;
    char* base_ = nullptr;
    char* end_ = nullptr;
    char* limit_ = nullptr;    // where growing stops: the span's end, or where the system refused
    char* writable_ = nullptr; // end of the writable part
    char* unused_ = nullptr;   // no block since the pool was last empty lies past this
    void* freed_ = nullptr;    // the last block given back; each holds the one before
    size_t live_ = 0;
};

Pool pools[] = {Pool(sizeof(xmlNode)), Pool(sizeof(xmlAttr))};

std::mutex poolLock;
bool lockedForFork = false;

// The pools' lock, taken only once the process has a second thread: glibc
// clears the flag before one starts, and never sets it again.
class PoolTurn {
public:
    PoolTurn() : held_(!__libc_single_threaded) {
        if (held_)
            poolLock.lock();
    }
    ~PoolTurn() {
        if (held_)
            poolLock.unlock();
    }
    PoolTurn(const PoolTurn&) = delete;
    PoolTurn& operator=(const PoolTurn&) = delete;

private:
    bool held_;
};

// A child forked while another thread held the lock would wait for good.
void LockForFork() {
    lockedForFork = !__libc_single_threaded;
    if (lockedForFork)
        poolLock.lock();
}

void UnlockAfterFork() {
    if (lockedForFork)
        poolLock.unlock();
    lockedForFork = false;
}

Pool* PoolHolding(const void* block) {
    for (Pool& pool : pools)
        if (pool.Holds(block))
            return &pool;
    return nullptr;
}

// Each span within a sixteenth of the address space the process may use.
size_t SpanBytes() {
    size_t bytes = kSpanBytes;
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        bytes = std::min<size_t>(bytes, (limit.rlim_cur / 16) & ~(kGrowthBytes - 1));
    return bytes;
}

} // namespace

void ReserveNodePools() {
    // Memory checkers see a block's use after its free, a leak and an
    // overrun only in blocks the heap serves, and a pool's span is a root to
    // their leak scan: under them every block comes from the heap.
    if (kUnderAddressSanitizer || RUNNING_ON_VALGRIND)
        return;
    const size_t bytes = SpanBytes();
    if (bytes < kGrowthBytes)
        return;
    for (Pool& pool : pools)
        pool.Reserve(bytes);
    pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork);
}

bool NodePoolsReserved() {
    return std::all_of(std::begin(pools), std::end(pools),
                       [](const Pool& pool) { return pool.reserved(); });
}

void* TakePooled(size_t bytes) {
    for (Pool& pool : pools) {
        if (pool.blockBytes() == bytes) {
            PoolTurn turn;
            return pool.Take();
        }
    }
    return nullptr;
}

bool GivePooled(void* block) {
    Pool* pool = PoolHolding(block);
    if (!pool)
        return false;
    PoolTurn turn;
    pool->Give(block);
    return true;
}

size_t PooledLive() {
    PoolTurn turn;
    size_t live = 0;
    for (const Pool& pool : pools)
        live += pool.live();
    return live;
}

size_t PooledSize(const void* block) {
    const Pool* pool = PoolHolding(block);
    return pool ? pool->blockBytes() : 0;
}

} // namespace dom
} // namespace devplatform
