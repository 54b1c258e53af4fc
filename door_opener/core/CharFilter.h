#pragma once
// The character filter of an edit: the text keeps only the characters listed in the filter. It
// applies to text set by code as well as to typing, so a stored "-10" shows (and is stored back)
// as "10".

#include <string>
#include <string_view>

// Keeps the characters of `text` (UTF-8) that occur in `allowed` (UTF-8), in order. An empty
// `allowed` means no filter: the text is returned unchanged.
std::string FilterChars(std::string_view text, std::string_view allowed);
