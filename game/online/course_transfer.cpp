// The course archive sent to the online opponent. The receiver writes to a temporary file in
// "courses" and renames it over an older course of that name only when the whole announced
// length has arrived, so a cut transfer never leaves a damaged course behind.
#include "online/course_transfer.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/hole/course_table.h"
#include "online/message_window.h"
#include "net/rak_peer.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/session_objects.h"
#include "online/session_phases.h"
#include "platform/paths.h"

RakNet::FileListTransfer file_transfer;
RakNet::IncrementalReadInterface incremental_reader;

namespace {

// The game's paths hold 260 bytes.
constexpr std::size_t MAX_COURSE_PATH = PATH_SIZE - 1;

// "courses" in the current directory, created when missing; as found on disk.
std::string courses_folder() {
  std::string folder = resolve_path("courses");
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ::mkdir("courses", 0755);
    folder = "courses";
  }
  return folder;
}

// The first mesh participant's address: the opponent, whatever order the connections came in.
RakNet::SystemAddress opponent_address() {
  RakNet::DataStructures::List<RakNet::RakNetGUID> participants;
  net_plugins.mesh->GetParticipantList(participants);
  if (participants.Size() == 0) return RakNet::UNASSIGNED_SYSTEM_ADDRESS;
  return net_plugins.rak_peer->GetSystemAddressFromGuid(participants[0]);
}

void report(const char* format, const char* name) {
  char line[PRINT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, format, name);
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  // Shown in a running game too: the player must learn why no course arrives.
  sanitize_message_text(line);
  append_message_text(line);
}

// Withdraws the current receiver from the transfer first, so no callback reaches it afterwards.
void drop_receiver() {
  FileReceiver* old = net_plugins.file_receiver;
  if (!old) return;
  file_transfer.CancelReceive(old->set_id);
  net_plugins.file_receiver = nullptr;
  delete old;
}

}  // namespace

std::string received_course_base_name(const char* announced) {
  const char* name = announced ? announced : "";
  const char* cut = std::strrchr(name, '\\');
  for (const char* sep : {std::strrchr(name, '/'), std::strrchr(name, ':')})
    if (sep && (!cut || sep > cut)) cut = sep;
  std::string base = cut ? cut + 1 : name;
  if (base.empty() || base == "." || base == "..") return "nofilename.cor";
  // A stranger's name must not become a shell, terminal or file-system surprise in our folder.
  for (char& c : base) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '_' || c == '.' || c == '-';
    if (!plain) c = '_';
  }
  // Only .cor files are offered as courses, so a received course always is one.
  if (base.size() < 4 || strcasecmp(base.c_str() + base.size() - 4, ".cor") != 0) base += ".cor";
  return base;
}

FileReceiver::FileReceiver(const RakNet::SystemAddress& allowed_sender) {
  set_id = file_transfer.SetupReceive(this, false, allowed_sender);
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.course_set_id = set_id;
}

FileReceiver::~FileReceiver() {
  if (course_file) {
    std::fclose(course_file);
    course_file = nullptr;
    std::remove(temporary_path.c_str());
  }
}

void FileReceiver::abandon(const char* why) {
  if (course_file) {
    std::fclose(course_file);
    course_file = nullptr;
    std::remove(temporary_path.c_str());
  }
  refused = true;
  report(why, final_path.empty() ? "" : final_path.c_str());
}

void FileReceiver::OnFileProgress(FileProgressStruct* fps) {
  fps->allocateIrIDataChunkAutomatically = false;
  received_byte_count += fps->dataChunkLength;
  if (refused) return;
  if (!course_file) {
    const OnFileStruct* file = fps->onFileStruct;
    const std::string base = received_course_base_name(file ? file->fileName : "");
    // A course is one file: a set of several would store several courses from one announcement.
    if (file && (file->fileIndex != 0 || file->numberOfFilesInThisSet != 1)) {
      refused = true;
      report("The course %s did not come as one file and was not saved.\n", base.c_str());
      return;
    }
    if (!file || file->byteLengthOfThisFile > MAX_COURSE_BYTES) {
      refused = true;
      report("The course %s is too big to receive.\n", base.c_str());
      return;
    }
    std::string directory = current_directory();
    if (!directory.empty() && directory.back() != '/') directory += '/';
    final_path = directory + courses_folder() + "/" + base;
    temporary_path = final_path + ".part";
    if (temporary_path.size() > MAX_COURSE_PATH) {
      refused = true;
      report("The course name %s is too long to be saved.\n", base.c_str());
      return;
    }
    course_file = std::fopen(temporary_path.c_str(), "wb");
    if (!course_file) {
      refused = true;
      report("The course file %s could not be created.\n", final_path.c_str());
      return;
    }
  }
  if (fps->dataChunkLength > 0 && fps->iriDataChunk &&
      std::fwrite(fps->iriDataChunk, 1, fps->dataChunkLength, course_file) != fps->dataChunkLength)
    abandon("The course file %s could not be written.\n");
}

bool FileReceiver::OnFile(OnFileStruct* onFileStruct) {
  if (!course_file) return true;
  const bool written = std::fclose(course_file) == 0;
  course_file = nullptr;
  // One announcement, one course: nothing more is taken into this receiver.
  refused = true;
  if (!written || received_byte_count != onFileStruct->byteLengthOfThisFile ||
      std::rename(temporary_path.c_str(), final_path.c_str()) != 0) {
    std::remove(temporary_path.c_str());
    report("The course file %s arrived incomplete.\n", final_path.c_str());
    return true;
  }
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  std::snprintf(current_file_path, PATH_SIZE, "%s", final_path.c_str());
  peer_traffic.online_start_role = 2;
  peer_traffic.course_received = 1;
  peer_traffic.online_course_started = 0;
  return true;
}

bool FileReceiver::OnDownloadComplete(DownloadCompleteStruct*) { return false; }

void attach_file_transfer(RakNet::RakPeerInterface* peer) {
  {
    // An announcement of an earlier session is answered by nobody in this one.
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    peer_traffic.course_announced = 0;
  }
  static bool readers_started = false;
  peer->AttachPlugin(&file_transfer);
  if (!readers_started) {
    file_transfer.StartIncrementalReadThreads(1, -99999);
    readers_started = true;
  }
}

void detach_file_transfer(RakNet::RakPeerInterface* peer) {
  drop_receiver();
  peer->DetachPlugin(&file_transfer);
}

bool prepare_course_receiver(RakNet::Packet* packet, std::uint16_t* set_id) {
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    // Only the opponent of a running game may send a course.
    if (!net_plugins.game || net_plugins.game->phase != IN_GAME) return false;
    if (!net_plugins.mesh || !net_plugins.mesh->HasParticipant(packet->guid)) return false;
  }
  drop_receiver();
  net_plugins.file_receiver = new FileReceiver(packet->systemAddress);
  *set_id = net_plugins.file_receiver->set_id;
  return true;
}

void send_course_file() {
  char path[PATH_SIZE];
  std::uint16_t set_id;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    std::snprintf(path, sizeof path, "%s", current_file_path);
    set_id = peer_traffic.course_set_id;
  }
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(MAX_COURSE_BYTES)) {
    report("The course file %s cannot be sent.\n", path);
    return;
  }
  const RakNet::SystemAddress recipient = opponent_address();
  if (recipient == RakNet::UNASSIGNED_SYSTEM_ADDRESS) return;
  RakNet::FileList list;
  const unsigned length = static_cast<unsigned>(st.st_size);
  list.AddFile(path, path, nullptr, length, length, RakNet::FileListNodeContext(0, 0, 0, 0), true, false);
  file_transfer.Send(&list, net_plugins.rak_peer, recipient, set_id, RakNet::MEDIUM_PRIORITY, 0, &incremental_reader,
                     COURSE_CHUNK_BYTES);
}
