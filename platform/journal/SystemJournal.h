#pragma once
// The platform's journal itself, behind WriteJournal (Journal.h): one implementation per
// platform. Never raises.

#include "platform/journal/Journal.h"

#include <string>

void WriteSystemJournal(const std::string& source, JournalLevel level, const std::string& text) noexcept;
