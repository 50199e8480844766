// The rooms list's request handling, without sockets: listing, posting, replacing, deleting, refusing.
#include <gtest/gtest.h>

#include <jansson.h>

#include <map>
#include <optional>
#include <string>

#include "rooms_requests.h"
#include "rooms_service.h"

using rooms::RoomsAnswer;
using rooms::RoomsLimits;
using rooms::RoomsService;
using rooms_test::game_delete_body;
using rooms_test::game_post_body;
using rooms_test::kListTarget;

namespace {

const char* kHostA = "10.0.0.1";
const char* kHostB = "10.0.0.2";

RoomsAnswer list(RoomsService& s, double now = 0) { return s.Handle("GET", kListTarget, "", kHostA, now); }
RoomsAnswer post(RoomsService& s, const std::string& name, const std::string& guid, const char* from = kHostA,
                 double now = 0) {
  return s.Handle("POST", "/testServer/post.php", game_post_body(name, guid), from, now);
}
RoomsAnswer remove(RoomsService& s, const std::string& name, const char* from) {
  return s.Handle("POST", "/testServer/delete.php", game_delete_body(name), from, 0);
}

// The "GET" rows as "name/guid/natTypes" texts, in order.
std::vector<std::string> rows_of(const RoomsAnswer& a) {
  std::vector<std::string> out;
  json_error_t err;
  json_t* root = json_loads(a.body.c_str(), JSON_REJECT_DUPLICATES, &err);
  json_t* rows = json_object_get(root, "GET");
  EXPECT_TRUE(json_is_array(rows)) << a.body;
  for (size_t i = 0; i < json_array_size(rows); ++i) {
    json_t* row = json_array_get(rows, i);
    json_t* nat = json_object_get(row, "natTypes");
    EXPECT_TRUE(json_is_array(nat));
    out.push_back(std::string(json_string_value(json_object_get(row, "roomName"))) + "/" +
                  json_string_value(json_object_get(row, "guid")) + "/" +
                  (json_array_size(nat) == 1 ? json_string_value(json_array_get(nat, 0)) : "?"));
  }
  json_decref(root);
  return out;
}

}  // namespace

TEST(RoomsService, ListPostReplaceAndDeleteByPoster) {
  RoomsService s;
  RoomsAnswer empty = list(s);
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "{\"GET\": []}");

  RoomsAnswer posted = post(s, "Bob", "1234567890123");
  EXPECT_EQ(posted.status, 200);
  EXPECT_NE(posted.body.find("\"POST\""), std::string::npos);
  // Placeholders from two hosts replace each other instead of piling up.
  EXPECT_EQ(post(s, "zibs->zibs", "111", kHostA).status, 200);
  EXPECT_EQ(post(s, "zibs->zibs", "222", kHostB).status, 200);
  // Quotes and backslashes in a name travel escaped and come back as they were.
  EXPECT_EQ(s.Handle("POST", "/testServer/post.php",
                     "{\"__gameId\": \"quorvane\", \"roomName\": \"say \\\"hi\\\" \\\\o/\", \"guid\": \"7\", \"natTypes\": \"5\"}",
                     kHostB, 0).status,
            200);
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"Bob/1234567890123/5", "zibs->zibs/222/5", "say \"hi\" \\o//7/5"}));
  // Another game id has its own list.
  EXPECT_EQ(s.Handle("GET", "/testServer/get.php?__gameId=other", "", kHostA, 0).body, "{\"GET\": []}");

  // Only the address that posted a room takes it down.
  EXPECT_EQ(remove(s, "Bob", kHostB).status, 403);
  EXPECT_EQ(rows_of(list(s)).size(), 3u);
  RoomsAnswer gone = remove(s, "Bob", kHostA);
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"zibs->zibs/222/5", "say \"hi\" \\o//7/5"}));
  EXPECT_EQ(remove(s, "Bob", kHostA).status, 404);
  // The placeholder now belongs to B, who posted it last.
  EXPECT_EQ(remove(s, "zibs->zibs", kHostA).status, 403);
  EXPECT_EQ(remove(s, "zibs->zibs", kHostB).status, 200);
}

namespace {

struct BadRequest {
  const char* why;
  const char* method;
  std::string target;
  std::string body;
  int status;
};

std::string post_with(const std::string& members) { return "{\"__gameId\": \"quorvane\", " + members + "}"; }
const std::string kGood = "\"roomName\": \"R\", \"guid\": \"5\", \"natTypes\": \"5\"";

}  // namespace

TEST(RoomsService, BadRequestsAreRefusedAndChangeNothing) {
  RoomsService s(RoomsLimits{.max_body_bytes = 1024});
  ASSERT_EQ(post(s, "Kept", "42").status, 200);
  const std::string before = s.Snapshot();
  const std::string post_path = "/testServer/post.php";
  const BadRequest cases[] = {
      {"unknown path", "GET", "/testServer/list.php?__gameId=quorvane", "", 404},
      {"path with a suffix", "GET", "/testServer/get.php/x?__gameId=quorvane", "", 404},
      {"list by POST", "POST", kListTarget, "", 405},
      {"post by GET", "GET", post_path, game_post_body("X", "1"), 405},
      {"no game id", "GET", "/testServer/get.php", "", 400},
      {"empty game id", "GET", "/testServer/get.php?__gameId=", "", 400},
      {"broken escape", "GET", "/testServer/get.php?__gameId=quor%4", "", 400},
      {"game id twice", "GET", "/testServer/get.php?__gameId=a&__gameId=b", "", 400},
      {"not JSON", "POST", post_path, "roomName=X", 400},
      {"JSON array", "POST", post_path, "[" + post_with(kGood) + "]", 400},
      {"duplicate member", "POST", post_path, post_with(kGood + ", \"roomName\": \"S\""), 400},
      {"no room name", "POST", post_path, post_with("\"guid\": \"5\", \"natTypes\": \"5\""), 400},
      {"empty room name", "POST", post_path, post_with("\"roomName\": \"\", \"guid\": \"5\", \"natTypes\": \"5\""), 400},
      {"room name too long", "POST", post_path,
       post_with("\"roomName\": \"" + std::string(257, 'n') + "\", \"guid\": \"5\", \"natTypes\": \"5\""), 400},
      {"room name with a line break", "POST", post_path,
       post_with("\"roomName\": \"a\\nb\", \"guid\": \"5\", \"natTypes\": \"5\""), 400},
      {"room name not a text", "POST", post_path, post_with("\"roomName\": 7, \"guid\": \"5\", \"natTypes\": \"5\""), 400},
      {"guid not decimal", "POST", post_path, post_with("\"roomName\": \"R\", \"guid\": \"0x5\", \"natTypes\": \"5\""), 400},
      {"guid beyond 64 bits", "POST", post_path,
       post_with("\"roomName\": \"R\", \"guid\": \"18446744073709551616\", \"natTypes\": \"5\""), 400},
      {"unassigned guid", "POST", post_path,
       post_with("\"roomName\": \"R\", \"guid\": \"18446744073709551615\", \"natTypes\": \"5\""), 400},
      {"nat types missing", "POST", post_path, post_with("\"roomName\": \"R\", \"guid\": \"5\""), 400},
      {"time-out not a number", "POST", post_path, post_with(kGood + ", \"__timeoutSec\": \"soon\""), 400},
      {"time-out zero", "POST", post_path, post_with(kGood + ", \"__timeoutSec\": 0"), 400},
      {"no game id in post", "POST", post_path, "{" + kGood + "}", 400},
      {"body over the limit", "POST", post_path, post_with(kGood + ", \"pad\": \"" + std::string(1100, 'p') + "\""), 413},
      {"delete without a name", "POST", "/testServer/delete.php", "{\"room\": \"Kept\"}", 400},
      {"delete of a name nobody listed", "POST", "/testServer/delete.php", game_delete_body("Nobody"), 404},
      {"delete by another address", "POST", "/testServer/delete.php", game_delete_body("Kept"), 403},
  };
  for (const BadRequest& c : cases) {
    SCOPED_TRACE(c.why);
    RoomsAnswer a = s.Handle(c.method, c.target, c.body, kHostB, 0);
    EXPECT_EQ(a.status, c.status);
    EXPECT_NE(a.body.find("\"error\""), std::string::npos);
    EXPECT_EQ(s.Snapshot(), before);
  }
}

TEST(RoomsService, RoomLimitPerGameIdRefusesNewNamesOnly) {
  RoomsService s(RoomsLimits{.max_rooms_per_game = 3});
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(post(s, name, "9").status, 200);
  EXPECT_EQ(post(s, "d", "8").status, 429);
  EXPECT_EQ(post(s, "zibs->zibs", "8").status, 429);  // the placeholder too needs a free row
  EXPECT_EQ(post(s, "b", "9").status, 200);  // its host posting a listed name again needs no room
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"a/9/5", "b/9/5", "c/9/5"}));
  EXPECT_EQ(s.Handle("POST", "/testServer/post.php",
                     "{\"__gameId\": \"other\", \"roomName\": \"d\", \"guid\": \"9\", \"natTypes\": \"5\"}", kHostA, 0)
                .status,
            200);

  // Game ids are limited too, so made-up ids cannot fill the memory.
  RoomsService ids(RoomsLimits{.max_rooms_per_guid = 1000, .max_rooms_per_address = 1000});
  int refused = 0;
  for (size_t i = 0; i <= rooms::kMaxGameIds; ++i) {
    std::string body = "{\"__gameId\": \"g" + std::to_string(i) + "\", \"roomName\": \"r\", \"guid\": \"1\", \"natTypes\": \"5\"}";
    if (ids.Handle("POST", "/testServer/post.php", body, kHostA, 0).status == 429) ++refused;
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(ids.RoomCount(), rooms::kMaxGameIds);
}

namespace {

// The facilitator as the service sees it: which address each connected GUID comes from.
struct Facilitator {
  std::map<uint64_t, std::string> connected;
  void attach(RoomsService& s) {
    s.SetFacilitator([this](uint64_t guid) -> std::optional<std::string> {
      auto it = connected.find(guid);
      if (it == connected.end()) return std::nullopt;
      return it->second;
    });
  }
};

}  // namespace

TEST(RoomsService, RowsLiveWhileTheirHostIsConnected) {
  Facilitator f{{{100, kHostA}, {200, kHostA}}};
  RoomsService s;
  f.attach(s);
  EXPECT_EQ(post(s, "Ghost", "300").status, 403);
  ASSERT_EQ(post(s, "One", "100").status, 200);
  ASSERT_EQ(post(s, "Two", "200").status, 200);
  EXPECT_EQ(rows_of(list(s)).size(), 2u);

  f.connected.erase(100);  // the host of One vanished
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"Two/200/5"}));
  s.ForgetGuid(200);
  EXPECT_EQ(s.RoomCount(), 0u);
}

// A listed room belongs to the GUID that posted it, and a GUID posts only from the address its
// facilitator connection comes from: nobody else can take a room over, not even with the
// host's GUID read from the public list.
TEST(RoomsService, NobodyTakesOverAnotherHostsRoom) {
  Facilitator f{{{100, kHostA}, {200, kHostB}}};
  RoomsService s;
  f.attach(s);
  ASSERT_EQ(post(s, "Bob", "100", kHostA).status, 200);
  const std::string before = s.Snapshot();
  EXPECT_EQ(post(s, "Bob", "200", kHostB).status, 409);  // another host, its own GUID
  EXPECT_EQ(post(s, "Bob", "100", kHostB).status, 403);  // another address, the host's GUID
  EXPECT_EQ(post(s, "Mine", "100", kHostB).status, 403);
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"Bob/100/5"}));
  EXPECT_EQ(remove(s, "Bob", kHostB).status, 403);

  // The host itself posts its room again and takes it down.
  EXPECT_EQ(post(s, "Bob", "100", kHostA).status, 200);
  EXPECT_EQ(remove(s, "Bob", kHostA).status, 200);
  EXPECT_EQ(s.RoomCount(), 0u);
}

// Every creator posts the placeholder before its own room: it stays one shared row and counts
// against nobody's limit.
TEST(RoomsService, PlaceholderIsSharedByCreatorsAndCountsAgainstNobody) {
  Facilitator f{{{100, kHostA}, {200, kHostB}}};
  RoomsService s(RoomsLimits{.max_rooms_per_guid = 1, .max_rooms_per_address = 1});
  f.attach(s);
  EXPECT_EQ(post(s, "zibs->zibs", "100", kHostA).status, 200);
  EXPECT_EQ(post(s, "Ann", "100", kHostA).status, 200);
  EXPECT_EQ(post(s, "zibs->zibs", "200", kHostB).status, 200);
  EXPECT_EQ(post(s, "Bob", "200", kHostB).status, 200);
  EXPECT_EQ(post(s, "zibs->zibs", "100", kHostA).status, 200);
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"zibs->zibs/100/5", "Ann/100/5", "Bob/200/5"}));
}

TEST(RoomsService, RoomsPerGuidAndPerAddressAreLimited) {
  // Address A has nine connected GUIDs; B one.
  Facilitator f;
  for (uint64_t g = 1; g <= 9; ++g) f.connected[g] = kHostA;
  f.connected[50] = kHostB;
  RoomsService s;
  f.attach(s);
  const auto name = [](uint64_t g, int i) { return "r" + std::to_string(g) + "-" + std::to_string(i); };
  for (int i = 0; i < 4; ++i) ASSERT_EQ(post(s, name(1, i), "1").status, 200);
  std::string before = s.Snapshot();
  RoomsAnswer fifth = post(s, name(1, 4), "1");
  EXPECT_EQ(fifth.status, 429);
  EXPECT_NE(fifth.body.find("guid"), std::string::npos) << fifth.body;
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(post(s, name(1, 0), "1").status, 200);  // posting a listed room again is no new room

  // 32 rooms from A in all, then A is refused whichever GUID posts.
  for (uint64_t g = 2; g <= 8; ++g)
    for (int i = 0; i < 4; ++i) ASSERT_EQ(post(s, name(g, i), std::to_string(g)).status, 200);
  EXPECT_EQ(s.RoomCount(), 32u);
  before = s.Snapshot();
  RoomsAnswer over = post(s, name(9, 0), "9");
  EXPECT_EQ(over.status, 429);
  EXPECT_NE(over.body.find("address"), std::string::npos) << over.body;
  EXPECT_EQ(s.Snapshot(), before);
  // Another address is not held up by A's rooms, nor is the placeholder.
  EXPECT_EQ(post(s, "Elsewhere", "50", kHostB).status, 200);
  EXPECT_EQ(post(s, "zibs->zibs", "9", kHostA).status, 200);
  // Another game id counts too: the limits hold over the whole server.
  EXPECT_EQ(s.Handle("POST", "/testServer/post.php",
                     "{\"__gameId\": \"other\", \"roomName\": \"x\", \"guid\": \"9\", \"natTypes\": \"5\"}", kHostA, 0)
                .status,
            429);
}

TEST(RoomsService, PostedTimeOutCountsOnlyWhenExpiryIsOn) {
  RoomsService keeps;  // a host may wait in its room far longer than the 30 s it posts
  ASSERT_EQ(post(keeps, "Wait", "1", kHostA, 0).status, 200);
  EXPECT_EQ(rows_of(list(keeps, 15 * 60)).size(), 1u);

  RoomsService expires(RoomsLimits{.expire_rooms = true});
  ASSERT_EQ(post(expires, "Wait", "1", kHostA, 1000).status, 200);
  EXPECT_EQ(rows_of(list(expires, 1029)).size(), 1u);
  EXPECT_EQ(rows_of(list(expires, 1031)).size(), 0u);
}
