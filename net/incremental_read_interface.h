// IncrementalReadInterface: reads one part of a file on disk, so a file is sent without being held whole.
#pragma once

#include <cstdint>

namespace RakNet {

// Free for the program: travels with each file of a list and is handed to the reader.
struct FileListNodeContext {
  FileListNodeContext() = default;
  FileListNodeContext(unsigned char o, uint32_t f1, uint32_t f2, uint32_t f3)
      : op(o), flnc_extraData1(f1), flnc_extraData2(f2), flnc_extraData3(f3) {}
  unsigned char op = 0;
  uint32_t flnc_extraData1 = 0;
  uint32_t flnc_extraData2 = 0;
  uint32_t flnc_extraData3 = 0;
};

class IncrementalReadInterface {
 public:
  virtual ~IncrementalReadInterface() = default;
  // Reads up to numBytesToRead bytes from startReadBytes on into the destination; returns the
  // number read (0 at the end, or when the file cannot be read). Called on a reader thread.
  virtual unsigned int GetFilePart(const char* filename, unsigned int startReadBytes, unsigned int numBytesToRead,
                                   void* preallocatedDestination, FileListNodeContext context);
};

}  // namespace RakNet
