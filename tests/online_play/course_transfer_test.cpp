// The game's course receiver on loopback peers: a course sent through a lossy link lands whole in
// "courses" and becomes the course to play; one from a system that was not announced is ignored,
// one shorter than announced is not adopted, and whatever path the sender names, the course lands
// in "courses" under its last part. "Transfer_Course" sets up a receiver only for the opponent of
// a running game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/hole/course_table.h"
#include "file_transfer_fixture.h"
#include "loopback_nodes.h"
#include "loss_relay.h"
#include "net/bit_stream.h"
#include "net/fully_connected_mesh2.h"
#include "net/rak_string.h"
#include "online/course_transfer.h"
#include "online/message_window.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/peer_messages.h"
#include "online/session_objects.h"
#include "online/session_phases.h"
#include "opponent_mesh.h"

namespace fs = std::filesystem;
using nettest::Node;

namespace {

// The sending game's side: a transfer of its own, reading the course from disk.
struct SenderNode : Node {
  RakNet::FileListTransfer* files = Attach(new RakNet::FileListTransfer);
};

// The receiving game runs in a folder of its own; the sender keeps its course elsewhere.
class CourseTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zembrook_course_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root = name;
    fs::create_directories(root / "sender");
    fs::create_directories(root / "game");
    previous = fs::current_path();
    fs::current_path(root / "game");
    game_dir = fs::current_path().string();
    peer_traffic = PeerTraffic{};
    message_window = MessageWindow{};
    current_file_path[0] = '\0';
    sender.files->StartIncrementalReadThreads(1);
    receiver.peer->SetTimeoutTime(20000, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    sender.peer->SetTimeoutTime(20000, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    attach_file_transfer(receiver.peer);
  }

  void TearDown() override {
    // Withdrawn before it goes, so no late block reaches it.
    if (course_receiver) file_transfer.CancelReceive(course_receiver->set_id);
    course_receiver.reset();
    detach_file_transfer(receiver.peer);
    fs::current_path(previous);
    fs::remove_all(root);
  }

  // A course of random bytes in the sender's folder.
  std::string write_course(const std::string& name, std::size_t size) {
    std::mt19937 random(23);
    course_bytes.resize(size);
    for (char& c : course_bytes) c = static_cast<char>(random());
    const fs::path path = root / "sender" / name;
    std::ofstream(path, std::ios::binary).write(course_bytes.data(), static_cast<std::streamsize>(size));
    return path.string();
  }

  // Connects the sender to the receiver, through the relay when one is given.
  bool connect(LossRelay* relay) {
    sender.peer->Connect("127.0.0.1", relay ? relay->port() : receiver.Port(), nullptr, 0, nullptr, 0, 40, 250);
    return nettest::PumpUntil(nodes, [&] {
      return sender.peer->GetConnectionState(receiver.Guid()) == RakNet::IS_CONNECTED &&
             receiver.peer->GetConnectionState(sender.Guid()) == RakNet::IS_CONNECTED;
    }, 60000);
  }

  bool course_received() {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    return peer_traffic.course_received == 1;
  }

  // Every file under the test's folder but the sender's, relative to the receiving game's folder.
  std::vector<std::string> files_written() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file() && entry.path().parent_path() != root / "sender")
        names.push_back(fs::relative(entry.path(), root / "game").generic_string());
    return names;
  }

  std::vector<std::string> courses_folder_entries() const {
    std::vector<std::string> names;
    if (fs::exists(root / "game" / "courses"))
      for (const auto& entry : fs::directory_iterator(root / "game" / "courses"))
        names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path root, previous;
  std::string game_dir, course_bytes;
  SenderNode sender;
  // The game's static transfer is attached to this one.
  Node receiver;
  std::vector<Node*> nodes{&sender, &receiver};
  std::unique_ptr<FileReceiver> course_receiver;
};

TEST_F(CourseTransferTest, CourseThroughALossyLinkArrivesWholeAndBecomesTheCourseToPlay) {
  LossRelay relay(receiver.Port(), 0.10, 0.05, 14);
  ASSERT_TRUE(relay.ok());
  ASSERT_TRUE(connect(&relay));
  const std::string course = write_course("Hills.cor", 1000 * 1000 + 321);
  // An older course of that name is replaced only by a complete one.
  fs::create_directories(root / "game" / "courses");
  std::ofstream(root / "game" / "courses" / "Hills.cor") << "an older course";

  // The receiver admits the sender as it sees it: the relay's side of the link.
  course_receiver = std::make_unique<FileReceiver>(receiver.AddressOf(sender));
  nettest::SendReference(*sender.files, sender.peer, course, sender.AddressOf(receiver), course_receiver->set_id,
                         nullptr, COURSE_CHUNK_BYTES);
  ASSERT_TRUE(nettest::PumpUntil(nodes, [&] { return course_received(); }, 120000));

  EXPECT_GT(relay.dropped(), 0u) << "the link lost nothing, so this showed nothing";
  const std::string stored = game_dir + "/courses/Hills.cor";
  const std::string written = nettest::ReadAll(stored);
  EXPECT_EQ(written.size(), course_bytes.size());
  EXPECT_TRUE(written == course_bytes) << "the stored course differs from the one sent";
  EXPECT_EQ(courses_folder_entries(), std::vector<std::string>{"Hills.cor"}) << "no .part file is left";
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  EXPECT_STREQ(current_file_path, stored.c_str());
  EXPECT_EQ(peer_traffic.course_received, 1);
  EXPECT_EQ(peer_traffic.online_start_role, 2);
}

TEST_F(CourseTransferTest, CourseFromASystemThatWasNotAnnouncedWritesNothing) {
  Node stranger;
  nodes.push_back(&stranger);
  ASSERT_TRUE(connect(nullptr));
  ASSERT_TRUE(nettest::Connect(stranger, receiver, nodes));
  const std::string course = write_course("Hills.cor", 1000 * 1000);

  // Only the stranger may fill the set; the connected sender tries anyway.
  course_receiver = std::make_unique<FileReceiver>(receiver.AddressOf(stranger));
  nettest::SendReference(*sender.files, sender.peer, course, sender.AddressOf(receiver), course_receiver->set_id,
                         nullptr, COURSE_CHUNK_BYTES);
  // A megabyte crosses loopback in well under this; the sender must also have finished sending.
  nettest::PumpFor(nodes, 3000);

  EXPECT_EQ(course_receiver->received_byte_count, 0u);
  EXPECT_TRUE(courses_folder_entries().empty());
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  EXPECT_STREQ(current_file_path, "");
  EXPECT_EQ(peer_traffic.course_received, 0);
  EXPECT_EQ(peer_traffic.online_start_role, 0);
}


// The receiver as the transfer drives it, block by block, with the length the sender announced.
void deliver_blocks(FileReceiver& receiver, const char* name, unsigned announced, const std::string& bytes) {
  FileReceiver::OnFileStruct file;
  std::snprintf(file.fileName, sizeof file.fileName, "%s", name);
  file.byteLengthOfThisFile = announced;
  file.fileIndex = 0;  // a course comes as the one file of its set
  file.numberOfFilesInThisSet = 1;
  std::string block_bytes = bytes;
  const unsigned half = static_cast<unsigned>(bytes.size() / 2);
  for (unsigned offset : {0u, half}) {
    const unsigned end = offset == 0 ? half : static_cast<unsigned>(bytes.size());
    FileReceiver::FileProgressStruct block;
    block.onFileStruct = &file;
    block.dataChunkLength = end - offset;
    block.iriDataChunk = block_bytes.data() + offset;
    block.iriWriteOffset = offset;
    receiver.OnFileProgress(&block);
    file.bytesDownloadedForThisFile = end;
  }
  receiver.OnFile(&file);
}

TEST_F(CourseTransferTest, CourseShorterThanAnnouncedIsNotAdopted) {
  fs::create_directories(root / "game" / "courses");
  std::ofstream(root / "game" / "courses" / "Hills.cor") << "an older course";
  std::snprintf(current_file_path, PATH_SIZE, "%s", "courses/Playing.cor");
  const unsigned announced = 5000;
  write_course("Hills.cor", announced);

  // One byte short when the file ends.
  course_receiver = std::make_unique<FileReceiver>(receiver.AddressOf(sender));
  deliver_blocks(*course_receiver, "Hills.cor", announced, course_bytes.substr(0, announced - 1));
  EXPECT_EQ(nettest::ReadAll(game_dir + "/courses/Hills.cor"), "an older course");
  EXPECT_EQ(courses_folder_entries(), std::vector<std::string>{"Hills.cor"}) << "a .part file is left";
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    EXPECT_EQ(peer_traffic.course_received, 0);
    EXPECT_EQ(peer_traffic.online_start_role, 0);
    EXPECT_STREQ(current_file_path, "courses/Playing.cor");
    EXPECT_NE(std::string(message_window.message_history).find("arrived incomplete"), std::string::npos)
        << "the player was not told: " << message_window.message_history;
  }

  // The same blocks, whole, replace the older course: the short one failed on its length alone.
  file_transfer.CancelReceive(course_receiver->set_id);
  course_receiver = std::make_unique<FileReceiver>(receiver.AddressOf(sender));
  deliver_blocks(*course_receiver, "Hills.cor", announced, course_bytes);
  EXPECT_TRUE(nettest::ReadAll(game_dir + "/courses/Hills.cor") == course_bytes);
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  EXPECT_EQ(peer_traffic.course_received, 1);
  EXPECT_EQ(current_file_path, game_dir + "/courses/Hills.cor");
}

TEST_F(CourseTransferTest, WhateverPathTheSenderNamesTheCourseLandsInCoursesUnderItsLastPart) {
  ASSERT_TRUE(connect(nullptr));
  const std::string course = write_course("x.cor", 20000);
  for (const char* announced : {"../x.cor", "sub/dir/x.cor", "C:\\golf\\x.cor"}) {
    SCOPED_TRACE(announced);
    fs::remove_all(root / "game" / "courses");
    {
      std::lock_guard<std::recursive_mutex> lock(game_mutex);
      peer_traffic = PeerTraffic{};
      message_window = MessageWindow{};
      current_file_path[0] = '\0';
    }
    if (course_receiver) file_transfer.CancelReceive(course_receiver->set_id);
    course_receiver = std::make_unique<FileReceiver>(receiver.AddressOf(sender));

    // The file-transfer entry carries the name; the bytes come from the sender's own file.
    RakNet::FileList list;
    list.AddFile(course.c_str(), announced, nullptr, 20000, 20000, RakNet::FileListNodeContext(0, 0, 0, 0), true);
    sender.files->Send(&list, sender.peer, sender.AddressOf(receiver), course_receiver->set_id,
                       RakNet::MEDIUM_PRIORITY, 0, nullptr, COURSE_CHUNK_BYTES);
    // Every byte has reached the receiver, stored or not: the file has ended either way.
    ASSERT_TRUE(nettest::PumpUntil(nodes, [&] { return course_receiver->received_byte_count == 20000; }, 60000));

    EXPECT_EQ(files_written(), std::vector<std::string>{"courses/x.cor"});
    EXPECT_TRUE(nettest::ReadAll(game_dir + "/courses/x.cor") == course_bytes);
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    EXPECT_EQ(peer_traffic.course_received, 1) << message_window.message_history;
    EXPECT_EQ(current_file_path, game_dir + "/courses/x.cor");
  }
}

class CourseAnnouncement : public OpponentMesh {
 protected:
  // "Transfer_Course" as `from` sends it, handled as the session hands it over.
  void announce_from(const Node& from) {
    RakNet::BitStream payload;
    payload.Write(RakNet::RakString("C:\\golf\\Spring.cor"));
    RakNet::Packet packet;
    packet.guid = from.Guid();
    packet.systemAddress = game_side.AddressOf(from);
    handle_transfer_course(&payload, &packet);
  }
};

TEST_F(CourseAnnouncement, OnlyTheOpponentOfARunningGameGetsAReceiver) {
  const struct {
    int phase;
    bool from_opponent;
    bool receiver;
  } cases[] = {
      {CONNECT_ROOMS_HOST, true, false}, {LIST_ROOMS, true, false}, {PUNCH_TO_ROOM_HOST, true, false},
      {CONNECT_ROOM_HOST, true, false},  {PUNCH_TO_MESH, true, false}, {IN_ROOM, true, false},
      {IN_LOBBY, true, false},           {LEAVE, true, false},        {IN_GAME, false, false},
      {IN_GAME, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("phase " + std::to_string(c.phase) + (c.from_opponent ? ", the opponent" : ", a stranger"));
    game.phase = c.phase;
    announce_from(c.from_opponent ? static_cast<const Node&>(opponent) : stranger);
    if (c.receiver) {
      ASSERT_NE(net_plugins.file_receiver, nullptr);
      EXPECT_EQ(peer_traffic.course_set_id, net_plugins.file_receiver->set_id);
    } else {
      EXPECT_EQ(net_plugins.file_receiver, nullptr);
      EXPECT_EQ(peer_traffic.course_set_id, 0);
    }
  }
}

TEST_F(CourseTransferTest, AnAnnouncementTakesOneCourseFileAndTheNextAnnouncementTheNextCourse) {
  ASSERT_TRUE(connect(nullptr));
  // A set of two files would leave two courses behind one announcement: nothing is stored.
  course_receiver = std::make_unique<FileReceiver>(receiver.AddressOf(sender));
  RakNet::FileList two;
  two.AddFile("One.cor", "One.cor", "first course", 12, 12, RakNet::FileListNodeContext(0, 0, 0, 0));
  two.AddFile("Two.cor", "Two.cor", "second course", 13, 13, RakNet::FileListNodeContext(0, 0, 0, 0));
  sender.files->Send(&two, sender.peer, sender.AddressOf(receiver), course_receiver->set_id, RakNet::MEDIUM_PRIORITY,
                     0);
  ASSERT_TRUE(nettest::PumpUntil(nodes, [&] { return course_receiver->received_byte_count == 25; }, 20000));
  nettest::PumpFor(nodes, 300);
  EXPECT_TRUE(courses_folder_entries().empty());
  EXPECT_FALSE(course_received());

  // The next announcement gets the next course, and once it is whole its receiver takes no more.
  file_transfer.CancelReceive(course_receiver->set_id);
  course_receiver = std::make_unique<FileReceiver>(receiver.AddressOf(sender));
  const std::string course = write_course("Spring", 3000);
  nettest::SendReference(*sender.files, sender.peer, course, sender.AddressOf(receiver), course_receiver->set_id,
                         nullptr, COURSE_CHUNK_BYTES);
  ASSERT_TRUE(nettest::PumpUntil(nodes, [&] { return course_received(); }, 20000));
  EXPECT_EQ(courses_folder_entries(), std::vector<std::string>{"Spring.cor"}) << "a course always ends in .cor";
  EXPECT_TRUE(nettest::ReadAll(game_dir + "/courses/Spring.cor") == course_bytes);
}

}  // namespace
