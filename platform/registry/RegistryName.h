#pragma once
// How the hive compares key and value names: the way Windows does, by comparing upper-cased
// UTF-16 code units one for one (no locale, no normalisation, no length change).
//
// Upper-casing maps the simple one-to-one case pairs of: ASCII, Latin-1 (U+00E0-U+00FE except
// U+00F7, and U+00FF to U+0178), Latin Extended-A, basic Greek (final sigma folds with sigma),
// basic Cyrillic (U+0430-U+045F) and its extended pairs U+0460-U+04FF, Armenian, and fullwidth
// Latin. Every other code unit compares as it is, so two names that Windows would treat as
// different are never merged here; at worst a rare pair Windows merges stays distinct.

#include <string>
#include <string_view>

// The comparison form of a name: UTF-8 of its upper-cased UTF-16 units. Two names are the same
// key or value name exactly when their folded forms are equal.
std::string FoldRegistryName(std::string_view utf8);

// Upper-cases one UTF-16 code unit by the rule above.
char16_t UpcaseRegistryUnit(char16_t unit);
