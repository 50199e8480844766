// Garbage for the rooms server's request handling: thousands of mutated requests from a fixed
// seed. Every answer must be a JSON object with 200 or a 4xx status, and a refused request (or
// any listing) must leave the rows exactly as they were.
#include <gtest/gtest.h>

#include <jansson.h>

#include <random>
#include <string>
#include <vector>

#include "rooms_requests.h"
#include "rooms_service.h"

namespace {

struct Seed {
  const char* method;
  std::string target;
  std::string body;
};

// Pieces that steer mutations towards the parsers' edges.
const char* const kTokens[] = {"\"", "\\", "\\u0000", "\\ud800", "%", "%0", "%zz", "&", "=", "&__gameId=",
                               "{", "}", "[", "]", ":", ",", "null", "true", "-1", "1e999",
                               "18446744073709551615", "99999999999999999999", "\"__gameId\"", "\"roomName\"",
                               "\"guid\"", "\"natTypes\"", "\"__timeoutSec\"", "\xff", "\xc3", "\n", "?"};

std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 5);
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (kind(rng)) {
      case 0:  // flip a bit
        if (!s.empty()) s[at % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // random byte
        s.insert(s.begin() + static_cast<long>(at), static_cast<char>(rng() % 256));
        break;
      case 2: {  // cut a stretch
        size_t n = rng() % 12;
        s.erase(at, n);
        break;
      }
      case 3:  // a token
        s.insert(at, kTokens[rng() % (sizeof kTokens / sizeof *kTokens)]);
        break;
      case 4: {  // repeat a stretch
        size_t n = std::min<size_t>(rng() % 40, s.size() - std::min(at, s.size()));
        s.insert(at, s.substr(at, n));
        break;
      }
      case 5:  // cut the end
        s.resize(at);
        break;
    }
  }
  return s;
}

}  // namespace

TEST(RoomsServiceMutation, GarbageRequestsAreAnsweredAndRefusalsChangeNothing) {
  using rooms_test::game_delete_body;
  using rooms_test::game_post_body;
  const std::vector<Seed> seeds = {
      {"GET", rooms_test::kListTarget, ""},
      {"GET", "/testServer/get.php?__gameId=quorvane&x=%41+b", ""},
      {"POST", "/testServer/post.php", game_post_body("Bob", "1234567890123456789")},
      {"POST", "/testServer/post.php", game_post_body("zibs->zibs", "77")},
      {"POST", "/testServer/post.php",
       "{\"__gameId\": \"other\", \"roomName\": \"q\\\"x\", \"guid\": \"5\", \"natTypes\": \"5\", \"__timeoutSec\": 30}"},
      {"POST", "/testServer/delete.php", game_delete_body("Bob")},
      {"POST", "/testServer/delete.php", "{\"roomName\": \"zibs->zibs\", \"__gameId\": \"quorvane\"}"},
  };
  const char* const methods[] = {"GET", "POST", "DELETE", "PUT", "", "get"};
  const char* const senders[] = {"10.0.0.1", "10.0.0.2"};

  rooms::RoomsService service(rooms::RoomsLimits{.max_rooms_per_game = 50, .max_body_bytes = 4096, .expire_rooms = true});
  std::mt19937 rng(20261214);
  int accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    const Seed& seed = seeds[rng() % seeds.size()];
    std::string method = rng() % 20 == 0 ? methods[rng() % 6] : seed.method;
    std::string target = rng() % 3 == 0 ? mutate(seed.target, rng) : seed.target;
    std::string body = rng() % 4 != 0 ? mutate(seed.body, rng) : seed.body;
    const char* sender = senders[rng() % 2];

    const std::string before = service.Snapshot();
    rooms::RoomsAnswer a = service.Handle(method, target, body, sender, 0);
    SCOPED_TRACE("input " + std::to_string(i) + ": " + method + " " + target + " | " + body);
    ASSERT_TRUE(a.status == 200 || (a.status >= 400 && a.status < 500)) << a.status;
    json_error_t err;
    json_t* root = json_loads(a.body.c_str(), JSON_REJECT_DUPLICATES, &err);
    ASSERT_TRUE(json_is_object(root)) << a.body;
    json_decref(root);
    if (a.status != 200 || method == "GET") {
      ASSERT_EQ(service.Snapshot(), before);
    }
    if (a.status == 200) ++accepted;
  }
  // The mutations must not all be refused at the first check, or the deeper parsing went untested.
  EXPECT_GT(accepted, 3000);
}
