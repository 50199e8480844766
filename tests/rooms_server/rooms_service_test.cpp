// The rooms list's request handling, without sockets: listing, posting, replacing, deleting, refusing.
#include <gtest/gtest.h>

#include <jansson.h>

#include <set>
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
  RoomsService s(RoomsLimits{256, 1024, false});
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
  RoomsService s(RoomsLimits{3, 8192, false});
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(post(s, name, "9").status, 200);
  EXPECT_EQ(post(s, "d", "9").status, 429);
  EXPECT_EQ(post(s, "b", "10").status, 200);  // replacing a listed name needs no room
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"a/9/5", "b/10/5", "c/9/5"}));
  EXPECT_EQ(s.Handle("POST", "/testServer/post.php",
                     "{\"__gameId\": \"other\", \"roomName\": \"d\", \"guid\": \"9\", \"natTypes\": \"5\"}", kHostA, 0)
                .status,
            200);

  // Game ids are limited too, so made-up ids cannot fill the memory.
  RoomsService ids;
  int refused = 0;
  for (size_t i = 0; i <= rooms::kMaxGameIds; ++i) {
    std::string body = "{\"__gameId\": \"g" + std::to_string(i) + "\", \"roomName\": \"r\", \"guid\": \"1\", \"natTypes\": \"5\"}";
    if (ids.Handle("POST", "/testServer/post.php", body, kHostA, 0).status == 429) ++refused;
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(ids.RoomCount(), rooms::kMaxGameIds);
}

TEST(RoomsService, RowsLiveWhileTheirHostIsConnected) {
  std::set<uint64_t> connected = {100, 200};
  RoomsService s;
  s.SetLiveness([&](uint64_t guid) { return connected.count(guid) > 0; });
  EXPECT_EQ(post(s, "Ghost", "300").status, 403);
  ASSERT_EQ(post(s, "One", "100").status, 200);
  ASSERT_EQ(post(s, "Two", "200").status, 200);
  EXPECT_EQ(rows_of(list(s)).size(), 2u);

  connected.erase(100);  // the host of One vanished
  EXPECT_EQ(rows_of(list(s)), (std::vector<std::string>{"Two/200/5"}));
  s.ForgetGuid(200);
  EXPECT_EQ(s.RoomCount(), 0u);
}

TEST(RoomsService, PostedTimeOutCountsOnlyWhenExpiryIsOn) {
  RoomsService keeps;  // a host may wait in its room far longer than the 30 s it posts
  ASSERT_EQ(post(keeps, "Wait", "1", kHostA, 0).status, 200);
  EXPECT_EQ(rows_of(list(keeps, 15 * 60)).size(), 1u);

  RoomsService expires(RoomsLimits{256, 8192, true});
  ASSERT_EQ(post(expires, "Wait", "1", kHostA, 1000).status, 200);
  EXPECT_EQ(rows_of(list(expires, 1029)).size(), 1u);
  EXPECT_EQ(rows_of(list(expires, 1031)).size(), 0u);
}
