// File transfer: the block bookkeeping alone, then sets between systems on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "bit_stream.h"
#include "file_list_transfer.h"
#include "file_transfer_fixture.h"
#include "loopback_nodes.h"
#include "loss_relay.h"

using namespace RakNet;
using nettest::Node;

namespace {

// Builds the body of a set announcement in the order IncomingFileSet::ReadHeader reads it: chunk
// size, a 16-bit file count, then for each file a 16-bit name length, the name bytes, a 32-bit
// length, one zero byte and three zero 32-bit values.
std::vector<unsigned char> Header(std::vector<std::pair<std::string, uint32_t>> files, uint32_t chunk = 100) {
  BitStream out;
  out.Write(chunk);
  out.Write((uint16_t)files.size());
  for (auto& [name, length] : files) {
    out.Write((uint16_t)name.size());
    out.Write(name.data(), (unsigned)name.size());
    out.Write(length);
    out.Write((uint8_t)0);
    out.Write((uint32_t)0);
    out.Write((uint32_t)0);
    out.Write((uint32_t)0);
  }
  // Only the used bytes are copied out, so the vector is exactly the message body.
  return std::vector<unsigned char>(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
}

bool ReadHeader(IncomingFileSet& set, const std::vector<unsigned char>& bytes) {
  // With false, the BitStream reads the vector's bytes in place without copying them.
  BitStream in(const_cast<unsigned char*>(bytes.data()), (unsigned)bytes.size(), false);
  return set.ReadHeader(in);
}

// File 0 announces 250 bytes. Once 0..100 is accepted, the only block taken next starts at 100 and
// is at most 150 long; 100 + 150 = 250 ends the file with kFileDone. The empty file 1 finishes
// only with a zero-length block at offset 0.
TEST(IncomingFileSetTest, BlocksMustComeInOrderAndStayWithinTheAnnouncedLength) {
  IncomingFileSet set;
  ASSERT_TRUE(ReadHeader(set, Header({{"a.cor", 250}, {"empty", 0}})));
  struct Step {
    uint32_t file, offset, length;
    IncomingFileSet::BlockResult expected;
  } steps[] = {
      {0, 100, 100, IncomingFileSet::kRefused},   // ahead of what arrived
      {0, 0, 251, IncomingFileSet::kRefused},     // past the end
      {0, 0, 100, IncomingFileSet::kAccepted},
      {0, 0, 100, IncomingFileSet::kRefused},     // again
      {0, 100, 0, IncomingFileSet::kRefused},     // empty block of a file with bytes
      {2, 0, 0, IncomingFileSet::kRefused},       // no such file
      {0, 100, 151, IncomingFileSet::kRefused},
      {0, 100, 150, IncomingFileSet::kFileDone},
      {0, 250, 0, IncomingFileSet::kRefused},     // the file is done
      {1, 0, 1, IncomingFileSet::kRefused},
      {1, 0, 0, IncomingFileSet::kFileDone},
      {1, 0, 0, IncomingFileSet::kRefused},
  };
  for (const Step& s : steps) {
    // The check runs before each step's AddBlock, so for steps 0 to 10 the set must not yet be
    // complete; only the last step comes after the empty file's kFileDone.
    EXPECT_FALSE(set.Complete() && &s < &steps[11]) << "complete before the empty file";
    EXPECT_EQ(set.AddBlock(s.file, s.offset, s.length), s.expected) << s.file << " " << s.offset << " " << s.length;
  }
  EXPECT_TRUE(set.Complete());
  // Only accepted bytes count: 100 + 150 = 250, and refused blocks add nothing.
  EXPECT_EQ(set.TotalReceived(), 250u);
  // Lengths near the 32-bit limit never wrap around the check.
  IncomingFileSet big;
  ASSERT_TRUE(ReadHeader(big, Header({{"b", 0xFFFFFFF0u}})));
  // A length of 0xFFFFFFFF is larger than the announced 0xFFFFFFF0, so the block is refused.
  EXPECT_EQ(big.AddBlock(0, 0, 0xFFFFFFFFu), IncomingFileSet::kRefused);
}

TEST(IncomingFileSetTest, AnnouncementsBeyondTheLimitsAreRefused) {
  IncomingFileSet set;
  // 0xFFFFFFFF + 1 is 4294967296 bytes in all, one more than a 32-bit total can hold.
  EXPECT_FALSE(ReadHeader(set, Header({{"a", 0xFFFFFFFFu}, {"b", 1}}))) << "set longer than 4 GB";
  EXPECT_FALSE(ReadHeader(set, Header({{std::string(600, 'x'), 1}}))) << "name too long";
  EXPECT_FALSE(ReadHeader(set, Header({{std::string("a\0b", 3), 1}}))) << "name with a zero byte";
  // kMaxFiles + 1 entries, each valid by itself, so the count alone is refused.
  std::vector<std::pair<std::string, uint32_t>> many(IncomingFileSet::kMaxFiles + 1, {"f", 1});
  EXPECT_FALSE(ReadHeader(set, Header(many)));
  // Dropping the last byte leaves the final 32-bit field short, so reading runs out of data.
  auto cut = Header({{"a.cor", 10}});
  cut.pop_back();
  EXPECT_FALSE(ReadHeader(set, cut));
  // The same set object accepts a valid header after the refused ones.
  EXPECT_TRUE(ReadHeader(set, Header({{"a.cor", 10}})));
}

// A Node with a FileListTransfer attached, and the plug-in's pointer kept for the test.
struct FileNode : Node {
  FileListTransfer* files = Attach(new FileListTransfer);
};

TEST(FileTransferTest, FileHeldInMemoryArrivesWholeInOnFile) {
  FileNode sender, receiver;
  std::vector<Node*> all{&sender, &receiver};
  ASSERT_TRUE(nettest::Connect(sender, receiver, all));
  nettest::Collector got(true);
  // The returned set id is what the sender must use. Blocks are admitted only from the address
  // given here, and false leaves the Collector owned by the test.
  unsigned short setId = receiver.files->SetupReceive(&got, false, receiver.AddressOf(sender));
  std::string data(1000, '\0');
  // The i * 7 pattern makes a block written at the wrong offset show up as a mismatch.
  for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7);
  FileList list;
  list.AddFile("/tmp/x", "mem.bin", data.data(), (unsigned)data.size(), (unsigned)data.size(), FileListNodeContext());
  list.AddFile("/tmp/y", "empty.bin", nullptr, 0, 0, FileListNodeContext());
  // A chunk size of 300 splits the 1000 bytes into 300, 300, 300 and 100, which gives four
  // progress calls; the empty file adds none.
  sender.files->Send(&list, sender.peer, sender.AddressOf(receiver), setId, MEDIUM_PRIORITY, 0, nullptr, 300);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return got.complete == 1; }));
  ASSERT_EQ(got.files.size(), 2u);
  EXPECT_EQ(got.files[0].first, "mem.bin");
  EXPECT_EQ(got.files[0].second, data);
  EXPECT_EQ(got.files[1].first, "empty.bin");
  EXPECT_EQ(got.progressCalls, 4) << "blocks of 300, 300, 300 and 100 bytes";
  // After the set is complete the handler is released once through OnDereference and stops being
  // active.
  EXPECT_EQ(got.dereferenced, 1) << "a handler that is finished is let go";
  EXPECT_FALSE(receiver.files->IsHandlerActive(setId));
}

TEST(FileTransferTest, ReferencedFileStreamsInChunksByteExact) {
  FileNode sender, receiver;
  std::vector<Node*> all{&sender, &receiver};
  sender.files->StartIncrementalReadThreads(1);
  ASSERT_TRUE(nettest::Connect(sender, receiver, all));
  // 3145745 bytes in 500000-byte chunks gives six full chunks and one of 145745 bytes, so 7
  // blocks.
  nettest::TempFile source(3 * 1024 * 1024 + 17, 5);
  nettest::CountingReader reader;
  nettest::DiskWriter got(::testing::TempDir() + "/fl_recv.bin");
  // With the reader's counter linked, DiskWriter records the widest gap between bytes read from
  // disk and bytes written.
  got.readerBytes = &reader.bytes;
  unsigned short setId = receiver.files->SetupReceive(&got, false, receiver.AddressOf(sender));
  nettest::SendReference(*sender.files, sender.peer, source.path, sender.AddressOf(receiver), setId, &reader, 500000);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return got.done; }, 60000));
  EXPECT_EQ(got.blocks, 7);
  EXPECT_TRUE(got.inOrder);
  // At most kChunksInFlight chunks of 500000 bytes may have been read beyond what the receiver has
  // written.
  EXPECT_LE(got.mostAheadOfReceiver, (long long)FileListTransfer::kChunksInFlight * 500000)
      << "the sender read further ahead than the receiver took";
  EXPECT_EQ(nettest::ReadAll(got.path), source.bytes);
}

TEST(FileTransferTest, ReferencedFileArrivesByteExactThroughALossyRelay) {
  FileNode sender, receiver;
  std::vector<Node*> all{&sender, &receiver};
  sender.files->StartIncrementalReadThreads(1);
  // The relay forwards to the receiver's port, and the sender connects to relay.port() below.
  LossRelay relay(receiver.Port(), 0.10, 0.05, 7);
  ASSERT_TRUE(relay.ok());
  // Timeouts are raised to 20000 ms so the relay's losses do not end the connection.
  sender.peer->SetTimeoutTime(20000, UNASSIGNED_SYSTEM_ADDRESS);
  receiver.peer->SetTimeoutTime(20000, UNASSIGNED_SYSTEM_ADDRESS);
  sender.peer->Connect("127.0.0.1", relay.port(), nullptr, 0, nullptr, 0, 40, 250);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] {
    return sender.peer->GetConnectionState(receiver.Guid()) == IS_CONNECTED &&
           receiver.peer->GetConnectionState(sender.Guid()) == IS_CONNECTED;
  }, 60000));
  nettest::TempFile source(3 * 1024 * 1024, 11);
  nettest::DiskWriter got(::testing::TempDir() + "/fl_relay.bin");
  // The receiver admits the sender as it sees it: the relay's side of the link.
  unsigned short setId = receiver.files->SetupReceive(&got, false, receiver.AddressOf(sender));
  nettest::SendReference(*sender.files, sender.peer, source.path, sender.AddressOf(receiver), setId, nullptr, 500000);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return got.done; }, 120000));
  // Requiring drops makes sure the byte-exact check below passes with losses on the link.
  EXPECT_GT(relay.dropped(), 0u);
  EXPECT_TRUE(got.inOrder);
  // 3145728 bytes gives six full 500000-byte chunks and one of 145728, so 7 blocks.
  EXPECT_EQ(got.blocks, 7);
  EXPECT_EQ(nettest::ReadAll(got.path), source.bytes);
}

// The set id is admitted only from sender. Here third sends to that id, and sender sends to setId
// + 1; neither may reach the handler.
TEST(FileTransferTest, BlocksFromAnotherSystemOrForAnotherSetAreDropped) {
  FileNode sender, receiver, third;
  std::vector<Node*> all{&sender, &receiver, &third};
  ASSERT_TRUE(nettest::Connect(sender, receiver, all));
  ASSERT_TRUE(nettest::Connect(third, receiver, all));
  nettest::Collector got(true);
  unsigned short setId = receiver.files->SetupReceive(&got, false, receiver.AddressOf(sender));
  std::string evil(100, 'E'), good(100, 'G');
  FileList evilList, goodList;
  evilList.AddFile("e", "evil", evil.data(), 100, 100, FileListNodeContext());
  goodList.AddFile("g", "good", good.data(), 100, 100, FileListNodeContext());
  third.files->Send(&evilList, third.peer, third.AddressOf(receiver), setId, MEDIUM_PRIORITY, 0);
  sender.files->Send(&evilList, sender.peer, sender.AddressOf(receiver), (unsigned short)(setId + 1), MEDIUM_PRIORITY, 0);
  // These one-byte messages follow the sets on the same ordered channel. The wait below ends once
  // the receiver has counted two of them, so the earlier messages from both systems have been
  // taken in by then.
  third.peer->Send("\x86", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, receiver.Guid(), false);
  sender.peer->Send("\x86", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, receiver.Guid(), false);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return receiver.Count(ID_USER_PACKET_ENUM) == 2; }));
  // No progress calls were made, and the set stays open for the allowed sender.
  EXPECT_EQ(got.progressCalls, 0);
  EXPECT_TRUE(receiver.files->IsHandlerActive(setId));

  // The same handler still takes a proper set from the allowed sender.
  sender.files->Send(&goodList, sender.peer, sender.AddressOf(receiver), setId, MEDIUM_PRIORITY, 0);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return got.complete == 1; }));
  ASSERT_EQ(got.files.size(), 1u);
  EXPECT_EQ(got.files[0].second, good);

  // Once the allowed sender has announced a set, a block from another system still does not count.
  nettest::Collector second(true);
  unsigned short secondId = receiver.files->SetupReceive(&second, false, receiver.AddressOf(sender));
  // The announcement is built by hand: message id, set id, then the Header body for one 4-byte
  // file.
  BitStream header;
  header.Write((MessageID)ID_FILE_LIST_TRANSFER_HEADER);
  header.Write((uint16_t)secondId);
  auto body = Header({{"f", 4}});
  header.Write((const char*)body.data(), (unsigned)body.size());
  sender.peer->Send(&header, HIGH_PRIORITY, RELIABLE_ORDERED, 0, receiver.Guid(), false);
  sender.peer->Send("\x86", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, receiver.Guid(), false);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return receiver.Count(ID_USER_PACKET_ENUM) == 3; }));
  // Builds a file message for secondId: two zero fields, the length 4, then four bytes of fill.
  auto block = [&](Node& from, char fill) {
    BitStream b;
    b.Write((MessageID)ID_FILE_LIST_TRANSFER_FILE);
    b.Write((uint16_t)secondId);
    b.Write((uint16_t)0);
    b.Write((uint32_t)0);
    b.Write((uint32_t)4);
    b.Write(std::string(4, fill).data(), 4);
    from.peer->Send(&b, HIGH_PRIORITY, RELIABLE_ORDERED, 0, receiver.Guid(), false);
  };
  // third's block and its marker are counted before sender's block is sent, so the refused block
  // is handled first.
  block(third, 'E');
  third.peer->Send("\x86", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, receiver.Guid(), false);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return receiver.Count(ID_USER_PACKET_ENUM) == 4; }));
  block(sender, 'G');
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return second.complete == 1; }));
  // Only sender's block fills the file.
  EXPECT_EQ(second.files[0].second, "GGGG");
}

TEST(FileTransferTest, BlockPastTheAnnouncedLengthIsDropped) {
  FileNode sender, receiver;
  std::vector<Node*> all{&sender, &receiver};
  ASSERT_TRUE(nettest::Connect(sender, receiver, all));
  nettest::Collector got(true);
  unsigned short setId = receiver.files->SetupReceive(&got, false, receiver.AddressOf(sender));
  // Sends on channel 0 with RELIABLE_ORDERED, so the messages are handled in the order they are
  // sent.
  auto raw = [&](const BitStream& bs) { sender.peer->Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, receiver.Guid(), false); };
  BitStream header;
  header.Write((MessageID)ID_FILE_LIST_TRANSFER_HEADER);
  header.Write((uint16_t)setId);
  auto body = Header({{"f", 4}});
  header.Write((const char*)body.data(), (unsigned)body.size());
  raw(header);
  auto block = [&](uint32_t length, char fill) {
    BitStream b;
    b.Write((MessageID)ID_FILE_LIST_TRANSFER_FILE);
    b.Write((uint16_t)setId);
    b.Write((uint16_t)0);
    b.Write((uint32_t)0);
    b.Write(length);
    std::string bytes(length, fill);
    b.Write(bytes.data(), length);
    return b;
  };
  // 8 bytes are more than the announced 4, so the block is refused.
  raw(block(8, 'X'));  // longer than announced
  BitStream lying = block(4, 'Y');
  // Moving the write offset back 16 bits cuts the last two data bytes, while the length field
  // still says 4.
  lying.SetWriteOffset(lying.GetNumberOfBitsUsed() - 16);  // says 4 bytes, carries 2
  raw(lying);
  // Only this well-formed block is accepted, which gives one progress call and the data ZZZZ.
  raw(block(4, 'Z'));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return got.complete == 1; }));
  ASSERT_EQ(got.files.size(), 1u);
  EXPECT_EQ(got.files[0].second, "ZZZZ");
  EXPECT_EQ(got.progressCalls, 1);
}

TEST(FileTransferTest, WithdrawnReceiverHearsNothingMore) {
  FileNode sender, receiver;
  std::vector<Node*> all{&sender, &receiver};
  ASSERT_TRUE(nettest::Connect(sender, receiver, all));
  // Deleted right after it is withdrawn: under ASan any later callback would be caught.
  auto* gone = new nettest::Collector(false);
  // true hands the Collector to the transfer, which deletes it when the set is withdrawn.
  unsigned short setId = receiver.files->SetupReceive(gone, true, receiver.AddressOf(sender));
  nettest::Collector next(true);
  unsigned short nextId = receiver.files->SetupReceive(&next, false, receiver.AddressOf(sender));
  // Each SetupReceive gives its own id.
  EXPECT_NE(setId, nextId);
  receiver.files->CancelReceive(setId);  // deletes it: deleteHandler was true
  EXPECT_FALSE(receiver.files->IsHandlerActive(setId));
  std::string data(64, 'd');
  FileList list;
  list.AddFile("d", "d", data.data(), 64, 64, FileListNodeContext());
  // A set sent to the withdrawn id must reach no handler; the test ends once the set for nextId
  // completes.
  sender.files->Send(&list, sender.peer, sender.AddressOf(receiver), setId, MEDIUM_PRIORITY, 0);
  sender.files->Send(&list, sender.peer, sender.AddressOf(receiver), nextId, MEDIUM_PRIORITY, 0);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return next.complete == 1; }));
}

}  // namespace
