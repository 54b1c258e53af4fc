#pragma once
// Safe forms of the caller's values that the BioStar 2 calls splice into a URL or a body outside
// quotes (quoted values go through JSONEscape).

#include <string>
#include <string_view>

// `text` as one URL path segment or query value: every byte but A-Z, a-z, 0-9, "-", "_" and "~"
// becomes %XX (upper-case hex), so an id can neither leave its segment ("/", "?", "#", "&") nor
// be taken for a dot segment ("." and ".." are encoded too).
std::string PercentEncode(std::string_view text);

// `text` as one query value: as PercentEncode, but the characters a query value may hold as they
// are (":", ",", "/", "?", "@", "!", "$", "'", "(", ")", "*") stay, so "name:true" is sent as
// written; "&", "=", "#", "+", ";", "%", spaces and non-ASCII are encoded, so the value can't add
// parameters or end the query.
std::string PercentEncodeQueryValue(std::string_view text);

// A value placed in a body without quotes (a group id) must be a decimal integer: returns its
// canonical decimal text (no sign "+", no leading zeros), or raises
// Exception("<what> '<text>' is not a decimal integer") before anything is sent.
std::string DecimalId(std::string_view text, std::string_view what);
