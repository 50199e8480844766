// A LAN-like address for the test's machine: added to `lo` of the private network namespace
// the test entered (never anywhere else), beside 127.0.0.1, so that one namespace plays a
// machine that others reach at its LAN address while its own programs may use `localhost`.
#pragma once

#include <string>

// Adds `ip`/32 to `lo` of the calling thread's network namespace. False, with the reason,
// when that is not allowed.
bool AddMachineAddress(const char* ip, std::string* why);
