#pragma once
// doorctl simulate-controller [--listen ADDR] [--port P]

#include "tools/doorctl/Doorctl.h"

#include <string>
#include <vector>

std::string SimulateControllerUsage();
// `args` are the words after "simulate-controller". Serves until SIGINT / SIGTERM; returns 0.
// Raises UsageError for a wrong command line and Exception when it can't listen.
int RunSimulateController(const std::vector<std::string>& args, DoorctlIo& io);
