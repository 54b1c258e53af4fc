#pragma once
// Looks at what a thread frees: while a TFreedBlockWatch lives, every block that the thread which
// made it frees through operator delete is searched for `bytes` before it goes back to the heap,
// and Found() counts the blocks that still held them (a secret that was not wiped). Linking this
// replaces the program's global operator new and delete with ones on malloc and free, which is
// what lets it look. Blocks freed by C code (free) and other threads are not looked at.

#include <string>
#include <string_view>

class TFreedBlockWatch {
public:
    explicit TFreedBlockWatch(std::string_view bytes);
    ~TFreedBlockWatch();
    TFreedBlockWatch(const TFreedBlockWatch&) = delete;
    TFreedBlockWatch& operator=(const TFreedBlockWatch&) = delete;

    int Found() const { return FFound; }

private:
    friend void NoteFreedBlock(const void* block) noexcept;
    std::string FBytes;
    int FFound = 0;
};
