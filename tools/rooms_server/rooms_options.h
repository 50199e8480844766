// Command-line options of ZembrookRooms.
#pragma once

#include <string>
#include <vector>

#include "rooms_service.h"

namespace rooms {

struct RoomsOptions {
  unsigned short http_port = 80;      // 0: any free port (printed at start)
  unsigned short udp_port = 61111;    // the facilitator; 0: any free port
  std::string bind_address = "0.0.0.0";
  unsigned max_connections = 500;     // facilitator: every game stays connected for its whole session
  unsigned max_connections_per_address = 8;  // facilitator connections one address may hold, finished or not
  // The HTTP side: connections open at once, per address, and how long one may take in all.
  unsigned max_http_connections = 4000;
  unsigned max_http_connections_per_address = 16;
  unsigned request_timeout_seconds = 10;
  RoomsLimits limits;
  bool help = false;
};

// Reads the arguments after the program name. False with `error` set on an unknown option or a
// bad value.
bool ParseRoomsOptions(const std::vector<std::string>& args, RoomsOptions* options, std::string* error);

const char* RoomsUsage();

}  // namespace rooms
