// ZembrookRooms's command line: defaults, every option, and refusals.
#include <gtest/gtest.h>

#include "rooms_options.h"

using rooms::ParseRoomsOptions;
using rooms::RoomsOptions;

// Parses an empty argument list for the defaults, then one list naming every option; --max-rooms
// and --max-body land in limits as max_rooms_per_game and max_body_bytes, and --expire-rooms takes
// no value.
TEST(RoomsOptions, DefaultsAndEveryOption) {
  RoomsOptions d;
  std::string error;
  ASSERT_TRUE(ParseRoomsOptions({}, &d, &error));
  EXPECT_EQ(d.http_port, 80);
  EXPECT_EQ(d.udp_port, 61111);
  EXPECT_EQ(d.bind_address, "0.0.0.0");
  // Only a lower bound is pinned for the default connection count, so any default of at least 100
  // passes.
  EXPECT_GE(d.max_connections, 100u);
  EXPECT_FALSE(d.limits.expire_rooms);
  EXPECT_EQ(d.max_connections_per_address, 8u);
  EXPECT_EQ(d.limits.max_rooms_per_guid, 4u);
  EXPECT_EQ(d.limits.max_rooms_per_address, 32u);

  RoomsOptions o;
  // A UDP port of 0 must be accepted here, since the process tests start the server with 0 for
  // both ports.
  ASSERT_TRUE(ParseRoomsOptions({"--http-port", "8080", "--udp-port", "0", "--bind", "127.0.0.1", "--max-connections",
                                 "900", "--max-rooms", "20", "--max-body", "4096", "--expire-rooms", "--max-connections-per-address",
                                 "3", "--max-http-connections", "2500", "--max-http-connections-per-address", "5",
                                 "--request-timeout", "7", "--max-rooms-per-guid", "2", "--max-rooms-per-address", "6"},
                                &o, &error))
      << error;
  EXPECT_EQ(o.http_port, 8080);
  EXPECT_EQ(o.udp_port, 0);
  EXPECT_EQ(o.bind_address, "127.0.0.1");
  EXPECT_EQ(o.max_connections, 900u);
  EXPECT_EQ(o.limits.max_rooms_per_game, 20u);
  EXPECT_EQ(o.limits.max_body_bytes, 4096u);
  EXPECT_TRUE(o.limits.expire_rooms);
  EXPECT_EQ(o.max_connections_per_address, 3u);
  EXPECT_EQ(o.max_http_connections, 2500u);
  EXPECT_EQ(o.max_http_connections_per_address, 5u);
  EXPECT_EQ(o.request_timeout_seconds, 7u);
  EXPECT_EQ(o.limits.max_rooms_per_guid, 2u);
  EXPECT_EQ(o.limits.max_rooms_per_address, 6u);
}

// Each argument list must fail with a non-empty error: an unknown name, a missing value, a port
// above 65535 or below 0, a host name or three-part address for --bind, trailing text or letters
// for a number, zero for a count or time-out, and a body limit of 10.
TEST(RoomsOptions, RefusesUnknownOptionsAndBadValues) {
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "80"},          {"--http-port"},         {"--http-port", "65536"}, {"--udp-port", "-1"},
      {"--bind", "localhost"},   {"--bind", "1.2.3"},     {"--max-connections", "0"}, {"--max-rooms", "x"},
      {"--max-body", "10"},      {"--http-port", "80x"},  {"--max-rooms-per-guid", "0"},
      {"--max-connections-per-address", "0"}, {"--request-timeout", "0"},
  };
  for (const auto& args : bad) {
    RoomsOptions o;
    std::string error;
    // Streaming args[0] names the option of the failing case in the test output.
    EXPECT_FALSE(ParseRoomsOptions(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}
