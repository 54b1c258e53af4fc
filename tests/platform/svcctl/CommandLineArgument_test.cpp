/*
 * Checks how one argument is quoted for a Windows command line, both against the exact text
 * expected and by parsing it back. Each case in the table goes through QuoteCommandLineArgument,
 * then ParseCommandLine splits a line holding the result and must return the argument unchanged.
 * The second check matters because matching text alone doesn't show that a program would receive
 * the same argument.
 */
#include "platform/svcctl/CommandLineArgument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The C run-time's parser of a Windows command line (the rules CommandLineToArgvW follows),
// to show that what the quoting gives comes back as the argument it was made from.
std::vector<std::string> ParseCommandLine(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Blanks at the end of the line must not add an empty argument.
        if (i >= line.size()) break;
        std::string arg;
        bool inQuotes = false;
        while (i < line.size() && (inQuotes || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // A run of backslashes is special only before a quote. In "a\\\\\"b" five come
                // before one: 5 / 2 gives two backslashes, and the odd one makes the quote
                // literal. In "C:\dir\\" the closing two give one backslash, and the quote ends
                // the quoted part.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else {
                    inQuotes = !inQuotes;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < line.size() && (inQuotes || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        // Added even when empty: "" enters the inner loop on its first quote and leaves arg
        // without a character.
        args.push_back(arg);
    }
    return args;
}

TEST(QuoteCommandLineArgument, QuotesOnlyWhatNeedsItAndRoundTrips) {
    const struct {
        std::string argument;
        bool alwaysQuote;
        std::string quoted;
    } cases[] = {
        {"BS2_OrmelDoorOpener_Service", false, "BS2_OrmelDoorOpener_Service"},
        {"C:\\dir\\svc.exe", false, "C:\\dir\\svc.exe"},
        {"C:\\dir\\svc.exe", true, "\"C:\\dir\\svc.exe\""},
        {"", false, "\"\""},
        {"two words", false, "\"two words\""},
        {"tab\there", false, "\"tab\there\""},
        {"say \"hi\"", false, "\"say \\\"hi\\\"\""},
        {"\"C:\\Program Files\\x.exe\"", true, "\"\\\"C:\\Program Files\\x.exe\\\"\""},
        {"C:\\dir\\", true, "\"C:\\dir\\\\\""},             // a closing backslash is doubled
        {"a\\\\\"b", true, "\"a\\\\\\\\\\\"b\""},           // backslashes before a quote are doubled
        {"a\\\\b", true, "\"a\\\\b\""},                     // elsewhere they stay as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string quoted = svcctl::QuoteCommandLineArgument(c.argument, c.alwaysQuote);
        EXPECT_EQ(quoted, c.quoted);
        // The neighbours reveal an argument that splits in two or swallows the one after it.
        EXPECT_EQ(ParseCommandLine("sc.exe " + quoted + " next"),
                  (std::vector<std::string>{"sc.exe", c.argument, "next"}));
    }
}

} // namespace
