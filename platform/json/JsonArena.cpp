#include "platform/json/JsonArena.h"

#include <new>

namespace json_detail {

const char kEmptyText[] = "";

namespace {

// A reply's tree rarely needs more; a larger block is freed rather than kept for ever.
constexpr std::size_t kMaxCachedBytes = std::size_t{512} << 20;
constexpr std::size_t kMinBlockBytes = 1024;

// Plain (trivially destructible) thread-locals, so a document freed after this thread's
// thread-local destructors ran (a static one, at exit) still finds them: it then frees its block.
thread_local Block tCached;
thread_local bool tGone = false;

struct CacheFreer {
    ~CacheFreer() {
        ::operator delete(tCached.data);
        tCached = {};
        tGone = true;
    }
};

Block& ThreadCache() {
    thread_local CacheFreer freer;  // registers the freeing at thread end on first use
    (void)&freer;
    return tCached;
}

}  // namespace

Block TakeBlock(std::size_t size) {
    if (size < kMinBlockBytes) size = kMinBlockBytes;
    if (!tGone) {
        Block& cached = ThreadCache();
        if (cached.data && cached.size >= size) {
            const Block taken = cached;
            cached = {};
            return taken;
        }
    }
    return {static_cast<char*>(::operator new(size)), size};
}

void GiveBackBlock(Block block) noexcept {
    if (!block.data) return;
    if (tGone) {
        ::operator delete(block.data);
        return;
    }
    Block& cached = ThreadCache();
    if (block.size <= kMaxCachedBytes && block.size > cached.size) {
        ::operator delete(cached.data);
        cached = block;
    } else {
        ::operator delete(block.data);
    }
}

}  // namespace json_detail
