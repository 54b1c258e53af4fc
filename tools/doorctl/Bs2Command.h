#pragma once
// doorctl bs2 ...: the BioStar 2 client's calls from the command line, against the server the
// connection panel stored (or one given by options).

#include "tools/doorctl/Doorctl.h"

#include <string>
#include <vector>

std::string Bs2Usage();
// `args` are the words after "bs2". Raises UsageError for a wrong command line; a failure or a
// refused call is printed and gives status 1.
int RunBs2(const std::vector<std::string>& args, DoorctlIo& io);
