#pragma once
// Strict UTF-8 check for outside text before it is taken as JSON.

#include <cstddef>
#include <string_view>

// Offset of the first byte that does not start or continue a well-formed UTF-8 sequence (RFC
// 3629: no overlong forms, no encoded surrogates U+D800-U+DFFF, nothing above U+10FFFF, no
// bytes 0xC0, 0xC1 or 0xF5-0xFF), or std::string_view::npos when the whole text is valid.
std::size_t InvalidUtf8Offset(std::string_view text);
