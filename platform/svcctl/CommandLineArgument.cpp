/*
 * Builds the quoted form in one pass, holding back each run of backslashes until the next
 * character shows whether the run must be doubled.
 */
#include "platform/svcctl/CommandLineArgument.h"

namespace svcctl {

std::string QuoteCommandLineArgument(std::string_view argument, bool alwaysQuote) {
    const bool needsQuotes =
        alwaysQuote || argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
    if (!needsQuotes) return std::string(argument);

    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Two backslashes before a quote come out as five: four for the pair, one to escape
            // the quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

} // namespace svcctl
