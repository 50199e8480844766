// Rooms-server request texts, list answers, unique room names and the join's row choice.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cstring>
#include <string>

#include "online/message_window.h"
#include "online/net_state.h"
#include "online/room_list.h"

namespace {

// Holds one reference to a parsed root and releases it when the test's scope ends, also when an
// ASSERT returns early.
struct JsonRoot {
  json_t* root;
  explicit JsonRoot(json_t* r) : root(r) {}
  ~JsonRoot() { json_decref(root); }
};

// A "GET" answer with the named rooms, each with one nat type and a guid.
std::string list_answer(const std::vector<std::string>& names) {
  // Names are pasted in without escaping, so only plain names may be passed; guids follow the
  // position, so rows "Bob", "Ann" get "1000" and "1001".
  std::string text = "{\"GET\": [";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += "{\"roomName\": \"" + names[i] + "\", \"guid\": \"" + std::to_string(1000 + i) +
            "\", \"natTypes\": [\"5\"]}";
  }
  return text + "]}";
}

// The room-list code writes into these two globals; resetting them keeps one case's room_names,
// flags and history out of the next.
void fresh_state() {
  net_link = NetLink();
  message_window = MessageWindow();
}

// Request texts are compared exactly, down to the double space after the client request id in the
// post body.
TEST(RoomRequests, UrisAndBodiesByteForByte) {
  EXPECT_EQ(room_list_uri("rooms.example"), "rooms.example/testServer/get.php?__gameId=quorvane");
  EXPECT_EQ(room_post_uri("localhost"), "localhost/testServer/post.php");
  EXPECT_EQ(room_delete_uri("localhost"), "localhost/testServer/delete.php");
  EXPECT_EQ(room_post_body("Bob3", "1234567890123"),
            "{\"__gameId\": \"quorvane\", \"__clientReqId\": \"0\",  \"__timeoutSec\": \"30\", "
            "\"roomName\": \"Bob3\", \"guid\": \"1234567890123\", \"natTypes\": \"5\" }");
  EXPECT_EQ(room_delete_body("zibs->zibs"), "{\"roomName\": \"zibs->zibs\"}");
}

// The name carries a quote, an apostrophe, a fake guid field, a backslash and a line break;
// parsing with JSON_REJECT_DUPLICATES and counting six keys shows no extra "guid" got in and the
// name comes back whole.
TEST(RoomRequests, ANameFromAPeerStaysOneJsonString) {
  const char* hostile = "a\"', \"guid\": \"1\\\n";
  std::string body = room_post_body(hostile, "77");
  JsonRoot parsed(json_loads(body.c_str(), JSON_REJECT_DUPLICATES, nullptr));
  ASSERT_TRUE(parsed.root) << body;
  EXPECT_STREQ(json_string_value(json_object_get(parsed.root, "roomName")), hostile);
  EXPECT_STREQ(json_string_value(json_object_get(parsed.root, "guid")), "77");
  EXPECT_EQ(json_object_size(parsed.root), 6u);

  JsonRoot deleted(json_loads(room_delete_body(hostile).c_str(), 0, nullptr));
  ASSERT_TRUE(deleted.root);
  EXPECT_STREQ(json_string_value(json_object_get(deleted.root, "roomName")), hostile);
}

TEST(RoomAnswers, OnlyAGetAnswerIsKept) {
  fresh_state();
  struct Case {
    const char* body;
    bool kept;
    bool error_printed;
  } cases[] = {
      {"{\"GET\": []}", true, false},
      {"{\"get\": [], \"POST\": 1}", true, false},
      {"{\"other\": 1, \"GET\": []}", true, false},
      {"{\"POST\": 1, \"GET\": []}", false, false},
      {"{\"other\": 1}", false, false},
      {"[1, 2]", false, false},
      {"{\"GET\": [], \"GET\": []}", false, true},
      {"not json", false, true},
  };
  // Only text that fails to parse, including an object with "GET" twice, prints "Error parsing
  // JSON"; parsed answers that are refused give null without that message.
  for (const Case& c : cases) {
    fresh_state();
    JsonRoot root(parse_rooms_answer(c.body));
    EXPECT_EQ(root.root != nullptr, c.kept) << c.body;
    EXPECT_EQ(std::strstr(message_window.message_history, "Error parsing JSON\n") != nullptr,
              c.error_printed)
        << c.body;
  }
}

TEST(RoomAnswers, UnreadableRowsAreDroppedWhenTheListIsStored) {
  JsonRoot root(json_loads(
      "{\"GET\": [{\"roomName\": \"a\", \"guid\": \"1\", \"natTypes\": []},"
      " {\"roomName\": 5, \"guid\": \"2\", \"natTypes\": []},"
      " {\"roomName\": \"c\", \"natTypes\": []},"
      " {\"roomName\": \"d\", \"guid\": \"4\", \"natTypes\": \"5\"},"
      " 7,"
      " {\"roomName\": \"e\", \"guid\": \"5\", \"natTypes\": [1, 2]}]}",
      0, nullptr));
  // Rows with a non-string roomName, no guid, a natTypes that is not an array, or that are no
  // object at all are removed, and "a" and "e" keep their order.
  clean_room_rows(root.root);
  json_t* rows = get_room_rows(root.root);
  ASSERT_EQ(json_array_size(rows), 2u);
  EXPECT_STREQ(json_string_value(json_object_get(json_array_get(rows, 0), "roomName")), "a");
  EXPECT_STREQ(json_string_value(json_object_get(json_array_get(rows, 1), "roomName")), "e");
}

TEST(RoomAnswers, AnEmptyListShowsNoGames) {
  fresh_state();
  message_window.window_mode = 'C';
  JsonRoot root(parse_rooms_answer("{\"GET\": []}"));
  // An empty list returns false, stores "No Games." with an empty name after it as end mark, moves
  // window_mode from 'C' to 'J' and prints the menu.
  EXPECT_FALSE(publish_room_list(get_room_rows(root.root)));
  EXPECT_STREQ(net_link.room_names[0], "No Games.");
  EXPECT_STREQ(net_link.room_names[1], "");
  EXPECT_EQ(message_window.window_mode, 'J');
  EXPECT_STREQ(message_window.message_history,
               "No Games.\n(J)oin room\n(C)reate room\n(S)earch rooms\n");
}

TEST(RoomAnswers, ListsAndWhatFollowsThem) {
  struct Case {
    std::vector<std::string> names;
    bool one_real_room;
  } cases[] = {
      {{"Bob"}, true},
      {{"zibs->zibs"}, false},
      {{"ZIBS->zibs"}, false},
      {{"zibs->zibs", "Bob"}, false},
      {{"Bob", "Ann"}, false},
  };
  for (const Case& c : cases) {
    fresh_state();
    JsonRoot root(parse_rooms_answer(list_answer(c.names).c_str()));
    // True only for a single row whose name is not "zibs->zibs" in any case; two rows, even with
    // one real room, give false.
    bool one = publish_room_list(get_room_rows(root.root));
    EXPECT_EQ(one, c.one_real_room) << c.names[0];
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(net_link.room_names[i], c.names[i]);
    // The slot after the last stored name is empty, marking where the list ends.
    EXPECT_STREQ(net_link.room_names[c.names.size()], "");
    EXPECT_NE(std::strstr(message_window.message_history,
                          ("Room name: " + c.names[0] + ". Players: 1\n").c_str()),
              nullptr);
  }
  // list_follow_up maps a single real room under 'P' to PostPlaceholder, any other 'P' or 'N' to
  // ShowMenu, and 'J', 'R' or 'B' to Nothing.
  EXPECT_EQ(list_follow_up(true, 'P'), ListFollowUp::PostPlaceholder);
  EXPECT_EQ(list_follow_up(false, 'P'), ListFollowUp::ShowMenu);
  EXPECT_EQ(list_follow_up(false, 'N'), ListFollowUp::ShowMenu);
  for (char busy : {'J', 'R', 'B'}) EXPECT_EQ(list_follow_up(false, busy), ListFollowUp::Nothing);
}

TEST(RoomAnswers, AFullListRefusesNewRoomsAndKeeps101Names) {
  for (int count : {100, 101, 102}) {
    fresh_state();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("room" + std::to_string(i));
    JsonRoot root(parse_rooms_answer(list_answer(names).c_str()));
    publish_room_list(get_room_rows(root.root));
    // From 101 rows on, rooms_full is set and the menu drops "(C)reate room"; at most 101 names
    // are stored, so with 102 rows slot 100 holds "room100" and slot 101 is empty.
    EXPECT_EQ(net_link.rooms_full, count > 100) << count;
    EXPECT_EQ(std::strstr(message_window.message_history, "(C)reate room\n") == nullptr, count > 100);
    int listed = count < 101 ? count : 101;
    EXPECT_EQ(net_link.room_names[listed - 1], names[listed - 1]);
    EXPECT_STREQ(net_link.room_names[listed], "");
  }
}

TEST(RoomAnswers, LongRoomNamesAreCutTo256) {
  fresh_state();
  // A 300-character name is stored as its first 256 characters, and the next row's name is
  // untouched.
  std::string name(300, 'r');
  JsonRoot root(parse_rooms_answer(list_answer({name, "b"}).c_str()));
  publish_room_list(get_room_rows(root.root));
  EXPECT_EQ(std::string(net_link.room_names[0]), name.substr(0, 256));
  EXPECT_STREQ(net_link.room_names[1], "b");
}

TEST(RoomNames, CreatedNamesAreUniqueWithoutRegardToCase) {
  struct Case {
    const char* base;
    std::vector<std::string> listed;
    const char* created;
  } cases[] = {
      {"Bob", {}, "Bob"},
      {"Bob", {"bob", "Bob2"}, "Bob3"},
      {"Bob", {"BOB2", "bob"}, "Bob3"},
      {"Unnamed", {"unnamed"}, "Unnamed2"},
      {"Ann", {"Bob"}, "Ann"},
  };
  // Names are compared without regard to case on the whole name with its number: with "BOB2" and
  // "bob" listed, "Bob" and "Bob2" are both taken, so "Bob3" is made; no rows or null rows give
  // the base name.
  for (const Case& c : cases) {
    JsonRoot root(json_loads(list_answer(c.listed).c_str(), 0, nullptr));
    EXPECT_EQ(unique_room_name(c.base, get_room_rows(root.root)), c.created);
  }
  EXPECT_EQ(unique_room_name("Bob", nullptr), "Bob");
}

TEST(RoomNames, TheJoinTakesTheLastMatchingRowOrTheOnlyOne) {
  struct Case {
    std::vector<std::string> listed;
    const char* wanted;
    int row;
  } cases[] = {
      {{"Bob"}, "whatever", 0},
      {{"Bob", "Ann", "bob"}, "BOB", 2},
      {{"Bob", "Ann"}, "Ann", 1},
      {{"Bob", "Ann"}, "Eve", 0},
  };
  // The last row matching without regard to case wins, so "BOB" over rows 0 and 2 picks 2; no
  // match falls back to row 0, and a single row is taken whatever the name.
  for (const Case& c : cases) {
    JsonRoot root(json_loads(list_answer(c.listed).c_str(), 0, nullptr));
    EXPECT_EQ(choose_join_row(get_room_rows(root.root), c.wanted), c.row) << c.wanted;
  }
}

TEST(RoomNames, GuidTexts) {
  std::uint64_t guid = 0;
  // The largest value accepted is one below the 64-bit maximum; the maximum itself, overflow, an
  // empty text, letters, a sign and a leading space are all refused.
  EXPECT_TRUE(parse_guid_text("18446744073709551614", &guid));
  EXPECT_EQ(guid, 18446744073709551614ull);
  EXPECT_TRUE(parse_guid_text("0", &guid));
  EXPECT_EQ(guid, 0u);
  for (const char* bad : {"", "12a", "-1", " 12", "18446744073709551615", "18446744073709551616",
                          "999999999999999999999"})
    EXPECT_FALSE(parse_guid_text(bad, &guid)) << bad;
}

}  // namespace
