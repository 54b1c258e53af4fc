#include "tests/support/FreedBlockWatch.h"

#include <malloc.h>
#include <string.h>

#include <cstdlib>
#include <new>

void NoteFreedBlock(const void* block) noexcept;

namespace {

thread_local TFreedBlockWatch* tWatch = nullptr;

void* Allocate(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* block = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return block;
    throw std::bad_alloc();
}

void Release(void* block) noexcept {
    if (block == nullptr) return;
    NoteFreedBlock(block);
    std::free(block);
}

}  // namespace

void NoteFreedBlock(const void* block) noexcept {
    TFreedBlockWatch* watch = tWatch;
    if (watch == nullptr || watch->FBytes.empty()) return;
    tWatch = nullptr;  // nothing below allocates, but never watch the watch
    const std::size_t size = malloc_usable_size(const_cast<void*>(block));
    if (memmem(block, size, watch->FBytes.data(), watch->FBytes.size()) != nullptr) ++watch->FFound;
    tWatch = watch;
}

TFreedBlockWatch::TFreedBlockWatch(std::string_view bytes) : FBytes(bytes) { tWatch = this; }

TFreedBlockWatch::~TFreedBlockWatch() { tWatch = nullptr; }

// Every form, so that no other definition (a sanitizer runtime's) is linked in beside these.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return operator new(size, alignment, std::nothrow);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
