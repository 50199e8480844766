// ZembrookRooms's command line: defaults, every option, and refusals.
#include <gtest/gtest.h>

#include "rooms_options.h"

using rooms::ParseRoomsOptions;
using rooms::RoomsOptions;

TEST(RoomsOptions, DefaultsAndEveryOption) {
  RoomsOptions d;
  std::string error;
  ASSERT_TRUE(ParseRoomsOptions({}, &d, &error));
  EXPECT_EQ(d.http_port, 80);
  EXPECT_EQ(d.udp_port, 61111);
  EXPECT_EQ(d.bind_address, "0.0.0.0");
  EXPECT_GE(d.max_connections, 100u);
  EXPECT_FALSE(d.limits.expire_rooms);

  RoomsOptions o;
  ASSERT_TRUE(ParseRoomsOptions({"--http-port", "8080", "--udp-port", "0", "--bind", "127.0.0.1", "--max-connections",
                                 "900", "--max-rooms", "20", "--max-body", "4096", "--expire-rooms"},
                                &o, &error))
      << error;
  EXPECT_EQ(o.http_port, 8080);
  EXPECT_EQ(o.udp_port, 0);
  EXPECT_EQ(o.bind_address, "127.0.0.1");
  EXPECT_EQ(o.max_connections, 900u);
  EXPECT_EQ(o.limits.max_rooms_per_game, 20u);
  EXPECT_EQ(o.limits.max_body_bytes, 4096u);
  EXPECT_TRUE(o.limits.expire_rooms);
}

TEST(RoomsOptions, RefusesUnknownOptionsAndBadValues) {
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "80"},          {"--http-port"},         {"--http-port", "65536"}, {"--udp-port", "-1"},
      {"--bind", "localhost"},   {"--bind", "1.2.3"},     {"--max-connections", "0"}, {"--max-rooms", "x"},
      {"--max-body", "10"},      {"--http-port", "80x"},
  };
  for (const auto& args : bad) {
    RoomsOptions o;
    std::string error;
    EXPECT_FALSE(ParseRoomsOptions(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}
