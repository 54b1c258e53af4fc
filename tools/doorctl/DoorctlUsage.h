#pragma once
// doorctl's help texts.

#include "tools/doorctl/RegArgs.h"

#include <string>

std::string DoorctlUsage();
std::string RegOperationUsage(RegOperation op);
