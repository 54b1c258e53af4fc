#pragma once
// Base address of a server's API: "http(s)://host:port/api/". Resources are appended to it as
// they are, so it must end with "/". The event stream's address is built from the same parts.

#include <string>

// scheme "://" host ":" port "/api/", the port always written. Raises Exception, before anything
// is built, for an empty host or one holding "/", "?", "#", "@", a space or a control character
// (they would change which server or path the address names), for brackets around anything but
// an IPv6 address ("[2001:db8::7]"), and for a port that is not a decimal number from 1 to 65535.
std::string MakeBaseAddress(bool isHTTPS, const std::string& host, const std::string& port);

// The event stream's address: "ws" or "wss" (isHTTPS), "://", host, ":", port and "/wsapi", with
// the same checks as MakeBaseAddress.
std::string MakeEventStreamAddress(bool isHTTPS, const std::string& host, const std::string& port);

// Raises Exception unless `base` starts with "http://" or "https://" (any letter case), ends with
// "/" and holds no space or control character.
void CheckBaseAddress(const std::string& base);
