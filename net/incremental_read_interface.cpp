// IncrementalReadInterface: the default reader opens the file for each part and reads only that part.
#include "incremental_read_interface.h"

#include <cstdio>

namespace RakNet {

unsigned int IncrementalReadInterface::GetFilePart(const char* filename, unsigned int startReadBytes,
                                                   unsigned int numBytesToRead, void* preallocatedDestination,
                                                   FileListNodeContext) {
  if (!filename || !preallocatedDestination || numBytesToRead == 0) return 0;
  FILE* f = fopen(filename, "rb");
  if (!f) return 0;
  size_t got = 0;
  if (fseek(f, (long)startReadBytes, SEEK_SET) == 0) got = fread(preallocatedDestination, 1, numBytesToRead, f);
  fclose(f);
  return (unsigned int)got;
}

}  // namespace RakNet
