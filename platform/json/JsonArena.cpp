#include "platform/json/JsonArena.h"

#include "platform/base/ThreadExit.h"

#include <new>
#include <utility>

namespace {

// Where the arenas take their blocks: like global new, except that each thread keeps the largest
// block it freed (up to 256 MiB: the tree of a 100,000-user reply) for its next document. A client parses one large reply after
// another; the C library hands large blocks back to the system at once, and touching fresh pages
// for every reply cost as much again as the parse. A thread touches only its own kept block, so
// a document may be freed on another thread than the one that made it.
class RecycledBlocks final : public std::pmr::memory_resource {
public:
    // Never destroyed: documents in static storage may be freed after every other static.
    static RecycledBlocks& Get() {
        static RecycledBlocks* const blocks = new RecycledBlocks;
        return *blocks;
    }

private:
    struct alignas(std::max_align_t) Header {
        std::size_t size;  // usable bytes after the header
    };
    // A thread's kept block, freed when the thread ends.
    struct Kept {
        Header* block = nullptr;
        ~Kept() { ::operator delete(block); }
    };
    using Keeper = TThreadState<Kept>;
    static constexpr std::size_t kMaxKept = std::size_t{256} << 20;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (alignment > alignof(Header)) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        Kept* kept = Keeper::Find();
        Header* block = nullptr;
        // Not for a block of less than a quarter: a small document would pin the large block.
        if (kept && kept->block && kept->block->size >= bytes && kept->block->size / 4 <= bytes) {
            block = kept->block;
            kept->block = nullptr;
        } else {
            block = static_cast<Header*>(::operator new(sizeof(Header) + bytes));
            block->size = bytes;
        }
        return block + 1;
    }
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override {
        if (alignment > alignof(Header)) return std::pmr::new_delete_resource()->deallocate(pointer, bytes, alignment);
        Header* block = static_cast<Header*>(pointer) - 1;
        if (block->size <= kMaxKept) {
            Kept* kept = Keeper::Get();
            if (kept && (!kept->block || kept->block->size < block->size)) std::swap(kept->block, block);
        }
        ::operator delete(block);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

namespace json_detail {

std::pmr::memory_resource& ArenaBlocks() { return RecycledBlocks::Get(); }

}  // namespace json_detail
