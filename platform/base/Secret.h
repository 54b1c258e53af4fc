#pragma once
// Secrets in memory (a password on its way into a login body).
//
// TSecret holds a secret text in one heap buffer and wipes it (overwrites it with zeros) when
// the text is replaced, shortened, moved away or released, so that no freed block keeps it. It
// can't be copied; it moves (the buffer goes along, the source is left empty). Growing past the
// room it has copies the text into a larger buffer and wipes the old one.
//
// WipeText is for the std::string copies a secret passes through on its way (a line read, a
// decoded password, a request body): it zeroes the text where it lies and empties it.

#include <cstddef>
#include <string>
#include <string_view>

// Overwrites the characters of `text` with zeros, in a way the compiler keeps, then clears it
// (its buffer stays allocated).
void WipeText(std::string& text) noexcept;
void WipeText(std::u16string& text) noexcept;

class TSecret {
public:
    TSecret();
    // Implicit, so that a password parameter of this type takes any text.
    TSecret(std::string_view text);
    TSecret(const std::string& text) : TSecret(std::string_view(text)) {}
    TSecret(const char* text) : TSecret(std::string_view(text)) {}
    ~TSecret() { Wipe(); }
    TSecret(TSecret&& other) noexcept;
    TSecret& operator=(TSecret&& other) noexcept;
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;

    const std::string& Text() const noexcept { return FText; }
    bool Empty() const noexcept { return FText.empty(); }

    void Append(std::string_view text);
    void Append(char c) { Append(std::string_view(&c, 1)); }
    // Drops the last `count` characters (at most all), wiping them.
    void DropLast(std::size_t count) noexcept;
    // Zeros the text and empties it; the buffer stays for later appends.
    void Wipe() noexcept { WipeText(FText); }

private:
    std::string FText;  // always on the heap (never in the string's own small buffer)
};
