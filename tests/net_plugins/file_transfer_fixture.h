// Helpers of the file-transfer tests and benchmark: receivers, a counting reader, files on disk.
#pragma once

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "file_list_transfer.h"
#include "rak_peer.h"

namespace nettest {

// Keeps whole files (when collect) and counts the callbacks.
struct Collector : RakNet::FileListTransferCBInterface {
  explicit Collector(bool collect_) : collect(collect_) {}
  bool collect;
  int progressCalls = 0, complete = 0, dereferenced = 0;
  std::vector<std::pair<std::string, std::string>> files;
  bool OnFile(OnFileStruct* ofs) override {
    files.push_back({ofs->fileName, std::string(ofs->fileData ? ofs->fileData : "", ofs->fileData ? ofs->byteLengthOfThisFile : 0)});
    return true;
  }
  void OnFileProgress(FileProgressStruct* fps) override {
    ++progressCalls;
    fps->allocateIrIDataChunkAutomatically = collect;
  }
  bool OnDownloadComplete(DownloadCompleteStruct*) override {
    ++complete;
    return false;
  }
  void OnDereference() override { ++dereferenced; }
};

// Counts the bytes the sender's reader has taken from disk.
struct CountingReader : RakNet::IncrementalReadInterface {
  std::atomic<long long> bytes{0};
  unsigned int GetFilePart(const char* filename, unsigned int start, unsigned int n, void* dest,
                           RakNet::FileListNodeContext context) override {
    unsigned int got = IncrementalReadInterface::GetFilePart(filename, start, n, dest, context);
    bytes += got;
    return got;
  }
};

// Writes each block to disk as it comes, like the game's course receiver.
struct DiskWriter : RakNet::FileListTransferCBInterface {
  explicit DiskWriter(std::string p) : path(std::move(p)) {}
  ~DiskWriter() override {
    if (file) fclose(file);
  }
  std::string path;
  FILE* file = nullptr;
  long long received = 0, mostAheadOfReceiver = 0;
  int blocks = 0;
  bool inOrder = true, done = false;
  const std::atomic<long long>* readerBytes = nullptr;
  void OnFileProgress(FileProgressStruct* fps) override {
    fps->allocateIrIDataChunkAutomatically = false;
    if (!file) file = fopen(path.c_str(), "wb");
    inOrder = inOrder && fps->iriWriteOffset == received;
    fwrite(fps->iriDataChunk, 1, fps->dataChunkLength, file);
    received += fps->dataChunkLength;
    ++blocks;
    if (readerBytes) mostAheadOfReceiver = std::max(mostAheadOfReceiver, *readerBytes - received);
  }
  bool OnFile(OnFileStruct*) override {
    fclose(file);
    file = nullptr;
    done = true;
    return true;
  }
};

struct TempFile {
  TempFile(size_t size, unsigned seed);
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
  std::string bytes;
};

std::string ReadAll(const std::string& path);
// Sends one file from disk as a reference, the way the game sends a course.
void SendReference(RakNet::FileListTransfer& files, RakNet::RakPeerInterface* peer, const std::string& path,
                   RakNet::SystemAddress to, unsigned short setId, RakNet::IncrementalReadInterface* reader,
                   unsigned chunk);

}  // namespace nettest
