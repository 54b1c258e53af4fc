#pragma once
// The one rule for the text of a door's IP field, kept by the editor's IP edit and by doorctl
// alike, so nothing the editor refuses can be stored from a script: the text the operator can
// type or paste into a line, stored as given (a host name or an address; what it names is for
// the press to find out). Qt-free.

#include <optional>
#include <string>
#include <string_view>

// The longest IP text, in UTF-16 code units: the editor's line edit counts in those.
constexpr std::size_t kDoorIpMaxLength = 32767;

// Why the UTF-8 `text` can't be a door's IP, or nothing when it can: it must be valid UTF-8,
// hold no control character (U+0000-U+001F, U+007F-U+009F, and the line and paragraph
// separators U+2028, U+2029: a line edit shows one line) and be at most kDoorIpMaxLength long.
// The empty text passes: it is what an emptied field holds (and ends the door list there).
std::optional<std::string> DoorIpTextProblem(std::string_view text);
