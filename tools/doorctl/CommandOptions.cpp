/*
 * Sorts a command's words into positional words, options with a value and flags, and checks the
 * numbers and lists inside values. ParseOptions judges names alone, against the caller's
 * OptionSpec; the commands then apply ParseIntOption and ListOption to single values. A word or
 * value that doesn't fit is raised as UsageError.
 */
#include "tools/doorctl/CommandOptions.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

#include <algorithm>

std::optional<std::string> ParsedOptions::Value(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args, const OptionSpec& accepted) {
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A lone "-" and a word such as "-5" are positional; of the single-dash words only "-h" is
        // an option.
        if (optionsEnded || word.size() < 2 || word[0] != '-' || (word[1] != '-' && word != "-h")) {
            parsed.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h" || word == "--help") {
            parsed.flags.insert("help");
            continue;
        }
        std::string name = word.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so a value may hold more of them. "--ip=" gives an empty value,
        // which still counts as given.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        if (accepted.flags.count(name)) {
            if (inlineValue) throw UsageError{"--" + name + " takes no value."};
            parsed.flags.insert(name);
        } else if (accepted.withValue.count(name)) {
            if (inlineValue) {
                parsed.values[name] = *inlineValue;
            } else if (i + 1 < args.size()) {
                // Takes the next word whatever it looks like, so "--group -5" works, and steps
                // past it.
                parsed.values[name] = args[++i];
            } else {
                throw UsageError{"--" + name + " needs a value."};
            }
        } else {
            throw UsageError{"Unknown option --" + name + "."};
        }
    }
    return parsed;
}

int ParseIntOption(const std::string& text, const std::string& what, int min, int max) {
    std::int32_t value = 0;
    try {
        value = StrToInt(text);
    } catch (const Exception&) {
        throw UsageError{what + " must be a whole number, not '" + text + "'."};
    }
    if (value < min || value > max)
        throw UsageError{what + " must be from " + IntToStr(min) + " to " + IntToStr(max) + ", not " + text + "."};
    return value;
}

std::vector<std::string> ListOption(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // For "a,,b" `start` goes 0, 2, 3, 5: the empty piece at 2 is dropped, and the last piece ends
    // at the text's size, 4, which puts `start` beyond it.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string piece = Trim(text.substr(start, comma - start));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        start = comma + 1;
    }
    return pieces;
}
