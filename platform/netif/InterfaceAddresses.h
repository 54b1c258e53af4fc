#pragma once
// The local machine's IP addresses as the network stack lists them: interface by interface in the
// system's order (skipping interfaces that are down), and within an interface its IPv4 addresses
// before its IPv6 ones, each in the system's order (on Windows all of an interface's addresses in
// the system's order, as Qt lists them there). IPv6 addresses with a scope carry it after a "%"
// (the interface's name). Texts are the usual numeric forms ("192.0.2.7", "fe80::1%eth0").
// An empty list when the system can't be asked.

#include <string>
#include <vector>

std::vector<std::string> InterfaceAddresses();
