#pragma once
// doorctl doors list | open | set | insert-after | delete: the door list of the settings folder,
// with the door editor's rules and the door panel's press.

#include "tools/doorctl/Doorctl.h"

#include <string>
#include <vector>

std::string DoorsUsage();
// `args` are the words after "doors". Raises UsageError for a wrong command line or a value the
// editor would not store (nothing is written then) and Exception for a failure.
int RunDoors(const std::vector<std::string>& args, DoorctlIo& io);
