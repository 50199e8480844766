// Command-line options of ZembrookRooms: names, defaults and range checks.
#include "rooms_options.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdint>

namespace rooms {

namespace {

// Accepts only plain decimal digits, one to ten of them, with no sign, space or prefix, and then
// checks the inclusive range min..max. For example, "65536" for a port passes the digit test but
// fails max 65535, while "" or "-1" fail at once. *out is written only on success.
bool parse_number(const std::string& text, unsigned long min, unsigned long max, unsigned long* out) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

const char* RoomsUsage() {
  return "usage: ZembrookRooms [options]\n"
         "  --http-port N        rooms list over HTTP (default 80; 0 = any free port)\n"
         "  --udp-port N         NAT punch-through facilitator over UDP (default 61111; 0 = any free port)\n"
         "  --bind ADDRESS       IPv4 address to listen on (default 0.0.0.0, every interface)\n"
         "  --max-connections N  games connected to the facilitator at once (default 500)\n"
         "  --max-connections-per-address N\n"
         "                       facilitator connections from one IP address, each counted\n"
         "                       from its first datagram; one whose handshake has not\n"
         "                       finished gives way to a newer connect (default 8)\n"
         "  --max-http-connections N\n"
         "                       HTTP connections open at once (default 4000)\n"
         "  --max-http-connections-per-address N\n"
         "                       HTTP connections open at once from one IP address (default 16)\n"
         "  --request-timeout N  seconds one HTTP connection may take in all (default 10)\n"
         "  --max-rooms N        rooms listed per game id (default 256)\n"
         "  --max-rooms-per-guid N\n"
         "                       rooms one game (GUID) may list; the shared \"zibs->zibs\" row\n"
         "                       does not count (default 4)\n"
         "  --max-rooms-per-address N\n"
         "                       rooms listed from one IP address (default 32)\n"
         "  --max-body N         largest request body in bytes (default 8192)\n"
         "  --expire-rooms       also drop rooms after the __timeoutSec they were posted with\n"
         "                       (off: a room stays while its host is connected)\n"
         "  --help               this text\n";
}

// Options apply in argument order, so a repeated option keeps its last value. --help does not stop
// the scan, so a bad later argument still fails. On false some fields may already be changed,
// because each value is stored before its check.
bool ParseRoomsOptions(const std::vector<std::string>& args, RoomsOptions* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      options->help = true;
      continue;
    }
    if (name == "--expire-rooms") {
      options->limits.expire_rooms = true;
      continue;
    }
    // Only these names consume the following argument; anything else, such as a stray value or a
    // misspelt flag, is an unknown option.
    const bool takes_value = name == "--http-port" || name == "--udp-port" || name == "--bind" ||
                             name == "--max-connections" || name == "--max-connections-per-address" ||
                             name == "--max-http-connections" || name == "--max-http-connections-per-address" ||
                             name == "--request-timeout" || name == "--max-rooms" ||
                             name == "--max-rooms-per-guid" || name == "--max-rooms-per-address" ||
                             name == "--max-body";
    if (!takes_value) {
      *error = "unknown option " + name;
      return false;
    }
    // A value-taking option given as the last argument has nothing to read.
    if (i + 1 >= args.size()) {
      *error = name + " needs a value";
      return false;
    }
    // Advancing i here makes the loop skip the value, so in "--bind --help" the text "--help" is
    // read as the address and fails.
    const std::string& value = args[++i];
    unsigned long n = 0;
    bool ok = true;
    // Port 0 passes the check and asks the system for any free port, which main reads back after
    // binding.
    if (name == "--http-port" || name == "--udp-port") {
      ok = parse_number(value, 0, 65535, &n);
      (name == "--http-port" ? options->http_port : options->udp_port) = static_cast<unsigned short>(n);
    } else if (name == "--bind") {
      // Only a dotted IPv4 address is accepted, matching the AF_INET sockets both servers open;
      // bind_address keeps its old value when the text does not parse.
      in_addr a;
      ok = inet_pton(AF_INET, value.c_str(), &a) == 1;
      if (ok) options->bind_address = value;
    } else if (name == "--max-connections") {
      ok = parse_number(value, 1, 4000, &n);  // the transport's own limit is about 4095
      options->max_connections = static_cast<unsigned>(n);
    } else if (name == "--max-connections-per-address") {
      ok = parse_number(value, 1, 4000, &n);
      options->max_connections_per_address = static_cast<unsigned>(n);
    } else if (name == "--max-http-connections") {
      ok = parse_number(value, 1, 60000, &n);
      options->max_http_connections = static_cast<unsigned>(n);
    } else if (name == "--max-http-connections-per-address") {
      ok = parse_number(value, 1, 60000, &n);
      options->max_http_connections_per_address = static_cast<unsigned>(n);
    } else if (name == "--request-timeout") {
      ok = parse_number(value, 1, 3600, &n);
      options->request_timeout_seconds = static_cast<unsigned>(n);
    } else if (name == "--max-rooms-per-guid") {
      ok = parse_number(value, 1, 100000, &n);
      options->limits.max_rooms_per_guid = n;
    } else if (name == "--max-rooms-per-address") {
      ok = parse_number(value, 1, 100000, &n);
      options->limits.max_rooms_per_address = n;
    } else if (name == "--max-rooms") {
      ok = parse_number(value, 1, 100000, &n);
      options->limits.max_rooms_per_game = n;
    } else if (name == "--max-body") {
      // The body limit runs from 256 bytes to 1 MiB (1u << 20 = 1048576).
      ok = parse_number(value, 256, 1u << 20, &n);
      options->limits.max_body_bytes = n;
    }
    // n stays 0 on a failed parse and may already have been stored above; returning false makes
    // main exit with status 2 before any option is used.
    if (!ok) {
      *error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  return true;
}

}  // namespace rooms
