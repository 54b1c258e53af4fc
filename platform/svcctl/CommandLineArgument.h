#pragma once
// Quoting of one argument for a Windows command line, by the rules the C run-time and
// CommandLineToArgvW parse it back with: the program receives exactly `argument`.

#include <string>
#include <string_view>

namespace svcctl {

// Leaves an argument without blanks, tabs or quotes bare unless `alwaysQuote`; otherwise wraps it
// in quotes, escaping each embedded quote and doubling the backslashes that precede a quote or
// the closing quote.
std::string QuoteCommandLineArgument(std::string_view argument, bool alwaysQuote = false);

} // namespace svcctl
