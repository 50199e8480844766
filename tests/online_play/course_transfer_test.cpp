// The game's course receiver on loopback peers: a course sent through a lossy link lands whole in
// "courses" and becomes the course to play; one from a system that was not announced is ignored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/hole/course_table.h"
#include "file_transfer_fixture.h"
#include "loopback_nodes.h"
#include "loss_relay.h"
#include "online/course_transfer.h"
#include "online/net_state.h"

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
