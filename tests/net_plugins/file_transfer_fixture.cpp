// Helpers of the file-transfer tests and benchmark.
#include "file_transfer_fixture.h"

#include <unistd.h>

#include <sstream>

namespace nettest {

// mkstemp makes a unique name from the XXXXXX pattern and creates the file; the descriptor is
// closed at once and the file is rewritten through ofstream. The bytes come from mt19937 with the
// given seed, so the same seed gives the same contents, and a copy is kept in bytes for
// comparison.
TempFile::TempFile(size_t size, unsigned seed) {
  char name[] = "/tmp/zembrook_flt_XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  path = name;
  std::mt19937 random(seed);
  bytes.resize(size);
  for (char& c : bytes) c = (char)random();
  std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void SendReference(RakNet::FileListTransfer& files, RakNet::RakPeerInterface* peer, const std::string& path,
                   RakNet::SystemAddress to, unsigned short setId, RakNet::IncrementalReadInterface* reader,
                   unsigned chunk) {
  // Opening at the end makes tellg the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  unsigned length = (unsigned)in.tellg();
  RakNet::FileList list;
  // The entry carries the path and length but no data pointer.
  list.AddFile(path.c_str(), path.c_str(), nullptr, length, length, RakNet::FileListNodeContext(0, 0, 0, 0), true);
  files.Send(&list, peer, to, setId, RakNet::MEDIUM_PRIORITY, 0, reader, chunk);
}

}  // namespace nettest
