// The course archive sent to the online opponent: the sender streams it from disk in chunks,
// the receiver (`FileReceiver`) writes it into "courses" as it arrives.
#pragma once

#include <cstdint>
#include <string>

#include "net/file_list_transfer.h"

namespace RakNet {
class RakPeerInterface;
struct Packet;
}  // namespace RakNet

constexpr unsigned COURSE_CHUNK_BYTES = 500000;
// Announced courses bigger than this are refused: no course needs more, and a stranger must not
// be able to fill the disk.
constexpr std::uint32_t MAX_COURSE_BYTES = 16u * 1024 * 1024;

// Live for the whole run; each session attaches the transfer to its peer.
extern RakNet::FileListTransfer file_transfer;
extern RakNet::IncrementalReadInterface incremental_reader;

// One object per announced course file.
class FileReceiver : public RakNet::FileListTransferCBInterface {
 public:
  // Registers with file_transfer; only `allowed_sender` may fill the set.
  explicit FileReceiver(const RakNet::SystemAddress& allowed_sender);
  // A receiver that never completed removes its half-written file.
  ~FileReceiver() override;
  bool OnFile(OnFileStruct* onFileStruct) override;
  void OnFileProgress(FileProgressStruct* fps) override;
  bool OnDownloadComplete(DownloadCompleteStruct* dcs) override;

  std::uint32_t received_byte_count = 0;
  std::uint16_t set_id = 0;

 private:
  void abandon(const char* why);
  std::FILE* course_file = nullptr;
  std::string final_path, temporary_path;
  bool refused = false;
};

// The name a received course is stored under: the part of the announced name after its last
// '\', '/' or ':', or "nofilename.cor" when that is empty, "." or ".."; every character but
// letters, digits, blank, '_', '.' and '-' becomes '_', and ".cor" is added when missing.
std::string received_course_base_name(const char* announced);

// Each session, on the network thread: attach at set-up, detach (abandoning an unfinished
// receiver) before the peer goes.
void attach_file_transfer(RakNet::RakPeerInterface* peer);
void detach_file_transfer(RakNet::RakPeerInterface* peer);

// "Transfer_Course" arrived: in a running game and from the opponent only, a new receiver
// replaces the old one. False when the announcement is not acted on.
bool prepare_course_receiver(RakNet::Packet* packet, std::uint16_t* set_id);
// The in-game pass's send step: the course in current_file_path goes to the opponent.
void send_course_file();
