#include "platform/base/Secret.h"

#include <algorithm>
#include <utility>

namespace {

// Past the small-string buffer of every standard library, so the text always lies on the heap
// and moves with its pointer instead of being copied.
constexpr std::size_t kRoom = 127;

template <class Char>
void Zero(Char* data, std::size_t size) noexcept {
    volatile Char* units = data;
    for (std::size_t i = 0; i < size; ++i) units[i] = 0;
}

}  // namespace

void WipeText(std::string& text) noexcept {
    Zero(text.data(), text.size());
    text.clear();
}

void WipeText(std::u16string& text) noexcept {
    Zero(text.data(), text.size());
    text.clear();
}

TSecret::TSecret() { FText.reserve(kRoom); }

TSecret::TSecret(std::string_view text) {
    FText.reserve(std::max(kRoom, text.size()));
    FText.append(text);
}

TSecret::TSecret(TSecret&& other) noexcept : FText(std::move(other.FText)) { other.FText.clear(); }

TSecret& TSecret::operator=(TSecret&& other) noexcept {
    if (this != &other) {
        Wipe();
        FText = std::move(other.FText);
        other.FText.clear();
    }
    return *this;
}

void TSecret::Append(std::string_view text) {
    const std::size_t needed = FText.size() + text.size();
    if (needed > FText.capacity() || FText.capacity() < kRoom) {
        std::string larger;
        larger.reserve(std::max({kRoom, needed, FText.capacity() * 2}));
        larger.append(FText);
        Wipe();
        FText.swap(larger);
    }
    FText.append(text);
}

void TSecret::DropLast(std::size_t count) noexcept {
    count = std::min(count, FText.size());
    Zero(FText.data() + FText.size() - count, count);
    FText.resize(FText.size() - count);
}
