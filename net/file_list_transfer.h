// FileListTransfer: sends lists of files to one system, in chunks, and hands them to a receiver object.
//
// The receiver calls SetupReceive with its handler and the one system allowed to send; the set id
// it gets travels to the sender (in the program's own message), which calls Send with it. A file
// flagged as a reference is read from disk in chunks on a reader thread while it is sent; the next
// chunk is read only when the receiver has acknowledged enough of the previous ones, so the file is
// never held whole on either side (unless the handler asks the receiver to collect it). The
// receiver sees every block in order (OnFileProgress), each file at its end (OnFile), and the end
// of the set (OnDownloadComplete). Blocks for a set this system did not set up, from another
// system, out of order or past the announced length are dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "incremental_read_interface.h"
#include "plugin_interface.h"
#include "rak_types.h"

namespace RakNet {

struct FileListNode {
  std::string filename;        // the name the receiver is told
  std::string fullPathToFile;  // where a reference is read from
  char* data = nullptr;        // the contents when held in memory
  unsigned int dataLengthBytes = 0;
  unsigned int fileLengthBytes = 0;
  FileListNodeContext context;
  bool isAReference = false;  // read from fullPathToFile while it is sent
  bool ownsData = false;
};

class FileList {
 public:
  FileList() = default;
  ~FileList() { Clear(); }
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
  static FileList* GetInstance() { return new FileList; }
  static void DestroyInstance(FileList* f) { delete f; }

  // data may be null for a reference. takeDataPointer: the list frees data (delete[]); otherwise
  // data held in memory is copied.
  void AddFile(const char* filepath, const char* filename, const char* data, const unsigned dataLength,
               const unsigned fileLength, FileListNodeContext context, bool isAReference = false,
               bool takeDataPointer = false);
  void Clear();

  std::vector<FileListNode> fileList;
};

class FileListTransferCBInterface {
 public:
  struct OnFileStruct {
    int fileIndex = 0;
    char fileName[512] = {};  // the name the sender announced
    char* fileData = nullptr;  // the whole file, when the handler let the receiver collect it
    unsigned int byteLengthOfThisFile = 0;
    unsigned int bytesDownloadedForThisFile = 0;
    unsigned short setID = 0;
    unsigned int numberOfFilesInThisSet = 0;
    unsigned int byteLengthOfThisSet = 0;
    unsigned int bytesDownloadedForThisSet = 0;
    FileListNodeContext context;
    SystemAddress senderSystemAddress;
    RakNetGUID senderGuid;
  };
  struct FileProgressStruct {
    OnFileStruct* onFileStruct = nullptr;
    unsigned int partCount = 0;  // blocks of this file received, this one included
    unsigned int partTotal = 0;
    unsigned int dataChunkLength = 0;  // bytes of this block
    char* firstDataChunk = nullptr;    // the file so far, when collected
    char* iriDataChunk = nullptr;      // this block
    unsigned int iriWriteOffset = 0;   // where this block belongs in the file
    SystemAddress senderSystemAddress;
    RakNetGUID senderGuid;
    // Left true, the receiver collects the whole file for OnFile; false, it keeps nothing.
    bool allocateIrIDataChunkAutomatically = true;
  };
  struct DownloadCompleteStruct {
    unsigned short setID = 0;
    unsigned int numberOfFilesInThisSet = 0;
    unsigned int byteLengthOfThisSet = 0;
    SystemAddress senderSystemAddress;
    RakNetGUID senderGuid;
  };

  virtual ~FileListTransferCBInterface() = default;
  // A file is complete. True: the receiver frees fileData; false: the handler owns it (delete[]).
  virtual bool OnFile(OnFileStruct* onFileStruct) = 0;
  virtual void OnFileProgress(FileProgressStruct* fps) = 0;
  // Called every update; false withdraws the handler.
  virtual bool Update() { return true; }
  // The whole set arrived; false withdraws the handler, true keeps it.
  virtual bool OnDownloadComplete(DownloadCompleteStruct* dcs) { return false; }
  // The transfer no longer knows this handler.
  virtual void OnDereference() {}
};

// Receiving bookkeeping of one set, without the network: which block may come next.
class IncomingFileSet {
 public:
  struct File {
    std::string name;
    uint32_t length = 0;
    uint32_t received = 0;
    FileListNodeContext context;
  };
  enum BlockResult { kRefused, kAccepted, kFileDone };
  // Reads the announcement (after the id byte and set id). False when malformed or too large.
  bool ReadHeader(class BitStream& in);
  // Checks a block and counts it when it is the next one of its file and within its length.
  BlockResult AddBlock(uint32_t fileIndex, uint32_t offset, uint32_t length);
  bool Complete() const;
  const std::vector<File>& Files() const { return files_; }
  uint32_t ChunkSize() const { return chunkSize_; }
  uint32_t TotalLength() const { return total_; }
  uint32_t TotalReceived() const { return totalReceived_; }

  static constexpr uint32_t kMaxFiles = 1024;
  static constexpr uint32_t kMaxNameLength = 511;

 private:
  std::vector<File> files_;
  uint32_t chunkSize_ = 0;
  uint32_t total_ = 0;
  uint32_t totalReceived_ = 0;
  std::vector<bool> done_;
};

class FileListTransfer : public PluginInterface2 {
 public:
  FileListTransfer();
  ~FileListTransfer() override;
  static FileListTransfer* GetInstance() { return new FileListTransfer; }
  static void DestroyInstance(FileListTransfer* f) { delete f; }

  // Returns the set id for the sender; only allowedSender (any system when unassigned) may fill it.
  unsigned short SetupReceive(FileListTransferCBInterface* handler, bool deleteHandler, SystemAddress allowedSender);
  // Withdraws a receiver: no further callback reaches its handler (OnDereference is the last).
  void CancelReceive(unsigned short setId);
  void RemoveReceiver(SystemAddress systemAddress);
  bool IsHandlerActive(unsigned short setId) const { return receives_.count(setId) != 0; }

  // Sends every file of the list to the recipient for its set id. The list may be released at
  // once: what is needed is copied, references are read from disk later.
  void Send(FileList* fileList, RakPeerInterface* rakPeer, SystemAddress recipient, unsigned short setID,
            PacketPriority priority, char orderingChannel, IncrementalReadInterface* incrementalReadInterface = nullptr,
            unsigned int chunkSize = 262144 * 4 * 16);
  // Reader threads for references (the priority is accepted for familiarity and not used).
  void StartIncrementalReadThreads(int numThreads, int threadPriority = -99999);
  // Files still being sent to a system.
  unsigned int GetPendingFilesToAddress(SystemAddress recipient) const;

  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;
  void OnRakPeerShutdown() override;
  void OnDetach() override;

  // Chunks of a reference read ahead of the receiver's acknowledgement.
  static constexpr unsigned int kChunksInFlight = 3;
  static constexpr unsigned int kMaxChunkSize = 16u * 1024 * 1024;

 private:
  struct Receive {
    FileListTransferCBInterface* handler = nullptr;
    bool deleteHandler = false;
    SystemAddress allowedSender;
    bool started = false;
    RakNetGUID senderGuid;
    SystemAddress senderAddress;
    IncomingFileSet set;
    std::vector<char> collected;  // the current file, while the handler lets it be collected
    bool collect = true;
    uint32_t parts = 0;
  };
  struct Outgoing;  // one reference file being streamed
  struct ReadRequest {
    uint64_t job;
    std::string path;
    uint32_t offset;
    uint32_t length;
    FileListNodeContext context;
    IncrementalReadInterface* reader;
  };
  struct ReadResult {
    uint64_t job;
    uint32_t offset;
    std::vector<char> bytes;
  };

  void Withdraw(unsigned short setId);
  void OnHeader(Packet* packet);
  void OnBlock(Packet* packet, bool isReference);
  void OnAck(Packet* packet);
  void StartNextReads();
  void SendBlock(RakPeerInterface* peer, Outgoing& job, const ReadResult& result);
  void ReaderLoop();
  void StopThreads();

  std::map<unsigned short, Receive> receives_;
  unsigned short nextSetId_ = 0;
  std::deque<std::unique_ptr<Outgoing>> outgoing_;
  uint64_t nextJob_ = 1;

  std::mutex mutex_;  // guards the two queues and stop_
  std::condition_variable wake_;
  std::deque<ReadRequest> requests_;
  std::deque<ReadResult> results_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace RakNet
