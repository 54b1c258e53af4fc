#pragma once
// The settings store doorctl works on when its environment names one other than the user's own.

#include <optional>
#include <string>

// Called once, before any command runs. Off Windows the store reads BS2_REGISTRY itself and
// this does nothing. On Windows BS2_REGISTRY_KEY, when set and not empty, names a key below
// HKEY_CURRENT_USER (a test's own hive, say) that stands for HKEY_CURRENT_USER in doorctl from
// then on: the settings folder and every HKCU path given to reg are below it. The key must exist.
// The reason when it can't be used (doorctl then runs no command, rather than work on the user's
// own settings); nothing otherwise.
std::optional<std::string> UseStoreNamedByEnvironment();
