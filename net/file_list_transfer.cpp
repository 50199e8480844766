// FileListTransfer: announcement, blocks and acknowledgements of file sets; the reader threads.
#include "file_list_transfer.h"

#include <algorithm>
#include <cstring>

#include "bit_stream.h"
#include "rak_peer.h"

namespace RakNet {

// --- FileList ------------------------------------------------------------------------------

void FileList::AddFile(const char* filepath, const char* filename, const char* data, const unsigned dataLength,
                       const unsigned fileLength, FileListNodeContext context, bool isAReference,
                       bool takeDataPointer) {
  // The node is built locally and appended only at the end, so the list never holds a half-filled
  // entry.
  FileListNode node;
  node.fullPathToFile = filepath ? filepath : "";
  // A null filename falls back to the full path, so the path itself becomes the name announced to
  // the receiver.
  node.filename = filename ? filename : node.fullPathToFile;
  node.fileLengthBytes = fileLength;
  node.context = context;
  node.isAReference = isAReference;
  // ownsData is set on both branches. With takeDataPointer the list adopts the caller's buffer and
  // Clear frees it with delete[], so that buffer must come from new[].
  if (data && dataLength) {
    if (takeDataPointer) {
      node.data = const_cast<char*>(data);
    } else {
      node.data = new char[dataLength];
      memcpy(node.data, data, dataLength);
    }
    node.ownsData = true;
    node.dataLengthBytes = dataLength;
  } else {
    // A reference without data keeps dataLength as given. Send announces a reference by
    // fileLengthBytes instead, so this value is not sent.
    node.dataLengthBytes = isAReference ? dataLength : 0;
  }
  fileList.push_back(std::move(node));
}

void FileList::Clear() {
  for (FileListNode& n : fileList)
    if (n.ownsData) delete[] n.data;
  fileList.clear();
}

// --- IncomingFileSet -------------------------------------------------------------------------

bool IncomingFileSet::ReadHeader(BitStream& in) {
  uint16_t count = 0;
  // The whole header is parsed into locals and committed only at the end. A malformed announcement
  // therefore leaves the set as it was, and OnHeader does not mark it started.
  if (!in.Read(chunkSize_) || !in.Read(count) || count > kMaxFiles) return false;
  std::vector<File> files;
  uint64_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    File f;
    uint16_t nameLength = 0;
    // Names longer than kMaxNameLength or containing a NUL are refused. Send truncates and cuts
    // names the same way, so names it produces pass.
    if (!in.Read(nameLength) || nameLength > kMaxNameLength) return false;
    f.name.resize(nameLength);
    if (nameLength && !in.Read(f.name.data(), nameLength)) return false;
    if (f.name.find('\0') != std::string::npos) return false;
    if (!in.Read(f.length) || !in.Read(f.context.op) || !in.Read(f.context.flnc_extraData1) ||
        !in.Read(f.context.flnc_extraData2) || !in.Read(f.context.flnc_extraData3))
      return false;
    // The sum is kept in 64 bits so the 32-bit limit can be tested. Two files of 3,000,000,000
    // bytes sum to 6,000,000,000, which is above UINT32_MAX, so the header is refused.
    total += f.length;
    if (total > UINT32_MAX) return false;
    files.push_back(std::move(f));
  }
  files_ = std::move(files);
  total_ = (uint32_t)total;
  totalReceived_ = 0;
  done_.assign(files_.size(), false);
  return true;
}

// Blocks must arrive strictly in order with no gap or overlap. For a 2500-byte file with 1000
// received: offset 1000 length 1000 is accepted; offset 2000 length 1000 is refused because 3000
// exceeds 2500; any offset other than 1000 is refused.
IncomingFileSet::BlockResult IncomingFileSet::AddBlock(uint32_t fileIndex, uint32_t offset, uint32_t length) {
  if (fileIndex >= files_.size() || done_[fileIndex]) return kRefused;
  File& f = files_[fileIndex];
  if (offset != f.received || (uint64_t)offset + length > f.length) return kRefused;
  // An empty block is valid only for an empty file, where it is the single block that marks the
  // file done.
  if (length == 0 && f.length != 0) return kRefused;
  f.received += length;
  totalReceived_ += length;
  if (f.received < f.length) return kAccepted;
  // Once a file is done, the first check refuses any further block for it.
  done_[fileIndex] = true;
  return kFileDone;
}

bool IncomingFileSet::Complete() const {
  return std::all_of(done_.begin(), done_.end(), [](bool d) { return d; });
}

// --- sending -------------------------------------------------------------------------------

namespace {

// Used by every Send whose caller passes no reader; one instance is shared by all jobs.
IncrementalReadInterface defaultReader;

// The field order must match what OnBlock reads: id byte, set id, file index, offset, length, then
// the bytes.
void WriteBlockHeader(BitStream& out, MessageID id, uint16_t setId, uint16_t fileIndex, uint32_t offset,
                      uint32_t length) {
  out.Write(id);
  out.Write(setId);
  out.Write(fileIndex);
  out.Write(offset);
  out.Write(length);
}

}  // namespace

// One reference file being streamed. The counters keep acked <= sent <= requested: OnAck never
// raises acked past sent, and sent grows only by chunks that were requested.
struct FileListTransfer::Outgoing {
  uint64_t id = 0;
  RakPeerInterface* peer = nullptr;
  SystemAddress recipient;
  RakNetGUID recipientGuid;
  uint16_t setId = 0;
  uint16_t fileIndex = 0;
  std::string path;
  uint32_t length = 0;
  uint32_t chunkSize = 0;
  FileListNodeContext context;
  IncrementalReadInterface* reader = nullptr;
  PacketPriority priority = MEDIUM_PRIORITY;
  char channel = 0;
  uint32_t requested = 0;  // bytes asked of the reader
  uint32_t sent = 0;       // bytes sent, in order
  uint32_t acked = 0;      // bytes the receiver has taken
  bool failed = false;
  std::map<uint32_t, std::vector<char>> ready;  // read parts waiting for their turn
};

FileListTransfer::FileListTransfer() = default;

FileListTransfer::~FileListTransfer() {
  // Reader threads are stopped and joined first, so no thread touches the queues while members are
  // destroyed. Handlers are deleted here without a call to OnDereference.
  StopThreads();
  for (auto& [id, r] : receives_)
    if (r.deleteHandler) delete r.handler;
}

void FileListTransfer::Send(FileList* fileList, RakPeerInterface* rakPeer, SystemAddress recipient,
                            unsigned short setID, PacketPriority priority, char orderingChannel,
                            IncrementalReadInterface* reader, unsigned int chunkSize) {
  // A list with more files than a receiver accepts is ignored without sending anything.
  if (!fileList || !rakPeer || fileList->fileList.size() > IncomingFileSet::kMaxFiles) return;
  // A chunk size of 0 becomes 1, and anything above kMaxChunkSize, such as 20,000,000, becomes
  // kMaxChunkSize.
  chunkSize = std::clamp(chunkSize, 1u, kMaxChunkSize);
  if (!reader) reader = &defaultReader;
  // The GUID is looked up once so that acknowledgements and closed connections can be matched to
  // jobs by GUID.
  RakNetGUID recipientGuid = rakPeer->GetGuidFromSystemAddress(recipient);

  BitStream header;
  header.Write((MessageID)ID_FILE_LIST_TRANSFER_HEADER);
  header.Write((uint16_t)setID);
  header.Write((uint32_t)chunkSize);
  header.Write((uint16_t)fileList->fileList.size());
  for (const FileListNode& n : fileList->fileList) {
    // Truncating the name and cutting it at the first NUL makes it pass ReadHeader. Otherwise the
    // receiver would refuse the whole set.
    std::string name = n.filename.substr(0, IncomingFileSet::kMaxNameLength);
    name = name.substr(0, name.find('\0'));
    header.Write((uint16_t)name.size());
    header.Write(name.data(), (unsigned)name.size());
    header.Write((uint32_t)(n.isAReference ? n.fileLengthBytes : n.dataLengthBytes));
    header.Write(n.context.op);
    header.Write(n.context.flnc_extraData1);
    header.Write(n.context.flnc_extraData2);
    header.Write(n.context.flnc_extraData3);
  }
  // The header goes reliable-ordered on the same channel as the blocks, so the receiver has
  // started the set before the first block arrives. A block that arrived before its header would
  // be dropped by OnBlock.
  rakPeer->Send(&header, priority, RELIABLE_ORDERED, orderingChannel, recipient, false);

  for (size_t i = 0; i < fileList->fileList.size(); ++i) {
    const FileListNode& n = fileList->fileList[i];
    // Only non-empty references are streamed. The job copies the path and context, so the list may
    // be released after Send returns.
    if (n.isAReference && n.fileLengthBytes > 0) {
      auto job = std::make_unique<Outgoing>();
      job->id = nextJob_++;
      job->peer = rakPeer;
      job->recipient = recipient;
      job->recipientGuid = recipientGuid;
      job->setId = setID;
      job->fileIndex = (uint16_t)i;
      job->path = n.fullPathToFile;
      job->length = n.fileLengthBytes;
      job->chunkSize = chunkSize;
      job->context = n.context;
      job->reader = reader;
      job->priority = priority;
      job->channel = orderingChannel;
      outgoing_.push_back(std::move(job));
      continue;
    }
    // Held in memory (or empty): the blocks go out now.
    uint32_t length = n.isAReference ? 0 : n.dataLengthBytes;
    uint32_t offset = 0;
    // The do-while sends at least one block, so an empty file still gets the zero-length block
    // AddBlock needs to mark it done. For example, a length of 2500 with chunk 1000 gives blocks
    // of 1000, 1000 and 500.
    do {
      uint32_t part = std::min(chunkSize, length - offset);
      BitStream block;
      WriteBlockHeader(block, ID_FILE_LIST_TRANSFER_FILE, setID, (uint16_t)i, offset, part);
      if (part) block.Write(n.data + offset, part);
      rakPeer->Send(&block, priority, RELIABLE_ORDERED, orderingChannel, recipient, false);
      offset += part;
    } while (offset < length);
  }
  StartNextReads();
}

// Requests are issued up to kChunksInFlight chunks past acked. With chunk 1000 and acked 0,
// offsets 0, 1000 and 2000 are requested, then requesting stops at 3000 until an ack moves acked.
void FileListTransfer::StartNextReads() {
  std::vector<ReadRequest> asks;
  for (auto& job : outgoing_) {
    // Only a few chunks ahead of what the receiver has taken: the file is never read whole.
    while (!job->failed && job->requested < job->length &&
           job->requested - job->acked < kChunksInFlight * job->chunkSize) {
      uint32_t part = std::min(job->chunkSize, job->length - job->requested);
      asks.push_back({job->id, job->path, job->requested, part, job->context, job->reader});
      job->requested += part;
    }
  }
  if (asks.empty()) return;
  // With no reader threads, reads run on the caller's thread. Their results still go through
  // results_, so Update sends them in order like threaded reads.
  if (threads_.empty()) {  // no reader threads: read here
    for (ReadRequest& r : asks) {
      ReadResult result{r.job, r.offset, std::vector<char>(r.length)};
      // The buffer is cut to the size GetFilePart reports. Update detects a short read by
      // comparing that size with the expected one.
      result.bytes.resize(r.reader->GetFilePart(r.path.c_str(), r.offset, r.length, result.bytes.data(), r.context));
      std::lock_guard<std::mutex> lock(mutex_);
      results_.push_back(std::move(result));
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ReadRequest& r : asks) requests_.push_back(std::move(r));
  }
  wake_.notify_all();
}

// Called only for the part whose offset equals job.sent, so sent advances without gaps.
void FileListTransfer::SendBlock(RakPeerInterface* peer, Outgoing& job, const ReadResult& result) {
  BitStream block;
  WriteBlockHeader(block, ID_FILE_LIST_REFERENCE_PUSH, job.setId, job.fileIndex, result.offset,
                   (uint32_t)result.bytes.size());
  block.Write(result.bytes.data(), (unsigned)result.bytes.size());
  peer->Send(&block, job.priority, RELIABLE_ORDERED, job.channel, job.recipient, false);
  job.sent += (uint32_t)result.bytes.size();
}

// stop_ is checked before the queue, so requests still queued at stop time are dropped. The read
// runs outside the lock.
void FileListTransfer::ReaderLoop() {
  for (;;) {
    ReadRequest r;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !requests_.empty(); });
      if (stop_) return;
      r = std::move(requests_.front());
      requests_.pop_front();
    }
    ReadResult result{r.job, r.offset, std::vector<char>(r.length)};
    result.bytes.resize(r.reader->GetFilePart(r.path.c_str(), r.offset, r.length, result.bytes.data(), r.context));
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(std::move(result));
  }
}

// stop_ is cleared so that threads can be started again after StopThreads. This only adds threads
// up to numThreads and never removes any; the second argument is ignored.
void FileListTransfer::StartIncrementalReadThreads(int numThreads, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = false;
  while ((int)threads_.size() < numThreads) threads_.emplace_back([this] { ReaderLoop(); });
}

// Setting stop_ under the lock keeps a waiting thread from missing the flag between its check and
// its wait.
void FileListTransfer::StopThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

// Only reference jobs still streaming are counted. In-memory files are fully sent inside Send and
// never appear here.
unsigned int FileListTransfer::GetPendingFilesToAddress(SystemAddress recipient) const {
  unsigned int n = 0;
  for (auto& job : outgoing_)
    if (job->recipient == recipient) ++n;
  return n;
}

// --- receiving -----------------------------------------------------------------------------

unsigned short FileListTransfer::SetupReceive(FileListTransferCBInterface* handler, bool deleteHandler,
                                              SystemAddress allowedSender) {
  while (receives_.count(nextSetId_)) ++nextSetId_;
  // Ids still in use are skipped, and the unsigned short counter wraps from 65535 to 0.
  unsigned short id = nextSetId_++;
  Receive& r = receives_[id];
  r.handler = handler;
  r.deleteHandler = deleteHandler;
  r.allowedSender = allowedSender;
  return id;
}

// The entry is erased before the handler is called, so a CancelReceive made from OnDereference
// finds nothing. The handler and its flag are copied first because erase destroys the Receive.
void FileListTransfer::Withdraw(unsigned short setId) {
  auto it = receives_.find(setId);
  if (it == receives_.end()) return;
  FileListTransferCBInterface* handler = it->second.handler;
  bool deleteHandler = it->second.deleteHandler;
  receives_.erase(it);
  if (!handler) return;
  handler->OnDereference();
  if (deleteHandler) delete handler;
}

void FileListTransfer::CancelReceive(unsigned short setId) { Withdraw(setId); }

// Before a header arrives, a receiver is matched by its allowed sender; afterwards it is matched
// by the address the header came from.
void FileListTransfer::RemoveReceiver(SystemAddress systemAddress) {
  std::vector<unsigned short> gone;
  for (auto& [id, r] : receives_)
    if (r.started ? r.senderAddress == systemAddress : r.allowedSender == systemAddress) gone.push_back(id);
  for (unsigned short id : gone) Withdraw(id);
}

void FileListTransfer::OnHeader(Packet* packet) {
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  uint16_t setId = 0;
  if (!in.Read(setId)) return;
  auto it = receives_.find(setId);
  // A second header for the same set is ignored, so a started set cannot be re-announced.
  if (it == receives_.end() || it->second.started) return;  // a set id this system did not give out
  Receive& r = it->second;
  // An unassigned allowedSender accepts a header from any system.
  if (r.allowedSender != UNASSIGNED_SYSTEM_ADDRESS && r.allowedSender != packet->systemAddress) return;
  if (!r.set.ReadHeader(in)) return;
  // Every later block is checked against this senderGuid.
  r.started = true;
  r.senderGuid = packet->guid;
  r.senderAddress = packet->systemAddress;
}

void FileListTransfer::OnBlock(Packet* packet, bool isReference) {
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  uint16_t setId = 0, fileIndex = 0;
  uint32_t offset = 0, length = 0;
  if (!in.Read(setId) || !in.Read(fileIndex) || !in.Read(offset) || !in.Read(length)) return;
  auto it = receives_.find(setId);
  if (it == receives_.end() || !it->second.started || it->second.senderGuid != packet->guid) return;
  // The claimed length is checked against the bytes left in the packet before anything is counted
  // or allocated.
  if ((uint64_t)length * 8 > in.GetNumberOfUnreadBits()) return;
  Receive& r = it->second;
  IncomingFileSet::BlockResult result = r.set.AddBlock(fileIndex, offset, length);
  if (result == IncomingFileSet::kRefused) return;
  std::vector<char> block(length);
  if (length) in.Read(block.data(), length);

  if (isReference) {  // lets the sender read its next chunk
    BitStream ack;
    ack.Write((MessageID)ID_FILE_LIST_REFERENCE_PUSH_ACK);
    ack.Write(setId);
    ack.Write(fileIndex);
    // The ack carries the block's end, which the sender adopts as acked. A block at offset 2000
    // with length 1000 acks 3000.
    ack.Write(offset + length);
    SendUnified(&ack, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
  }

  // This reference stays valid only while the set remains in receives_, so the entry is looked up
  // again after each callback before it is used.
  const IncomingFileSet::File& file = r.set.Files()[fileIndex];
  FileListTransferCBInterface* handler = r.handler;
  FileListTransferCBInterface::OnFileStruct ofs;
  ofs.fileIndex = fileIndex;
  snprintf(ofs.fileName, sizeof ofs.fileName, "%s", file.name.c_str());
  ofs.byteLengthOfThisFile = file.length;
  ofs.bytesDownloadedForThisFile = file.received;
  ofs.setID = setId;
  ofs.numberOfFilesInThisSet = (unsigned)r.set.Files().size();
  ofs.byteLengthOfThisSet = r.set.TotalLength();
  ofs.bytesDownloadedForThisSet = r.set.TotalReceived();
  ofs.context = file.context;
  ofs.senderSystemAddress = packet->systemAddress;
  ofs.senderGuid = packet->guid;

  // Blocks of a file arrive in order, so offset 0 marks a new file and resets the part count and
  // the collection.
  if (offset == 0) {
    r.parts = 0;
    r.collect = true;
    r.collected.clear();
  }
  if (r.collect) r.collected.insert(r.collected.end(), block.begin(), block.end());
  if (length > 0) {
    FileListTransferCBInterface::FileProgressStruct fps;
    fps.onFileStruct = &ofs;
    fps.partCount = ++r.parts;
    uint32_t chunk = std::max<uint32_t>(r.set.ChunkSize(), 1);
    // The division rounds up: 2500 bytes in chunks of 1000 gives partTotal 3. The max with 1 keeps
    // an announced chunk size of 0 from dividing by zero.
    fps.partTotal = (uint32_t)(((uint64_t)file.length + chunk - 1) / chunk);
    fps.dataChunkLength = length;
    fps.firstDataChunk = r.collect ? r.collected.data() : nullptr;
    fps.iriDataChunk = block.data();
    fps.iriWriteOffset = offset;
    fps.senderSystemAddress = packet->systemAddress;
    fps.senderGuid = packet->guid;
    fps.allocateIrIDataChunkAutomatically = r.collect;
    handler->OnFileProgress(&fps);
    // The handler may withdraw the set or re-register its id, so the lookup is repeated and the
    // handler compared before the entry is touched.
    it = receives_.find(setId);
    if (it == receives_.end() || it->second.handler != handler) return;  // withdrawn by the handler
    // Once the handler clears the flag, collection stops for the rest of this file and the buffer
    // is released. The next file's offset-0 block turns collection back on.
    if (!fps.allocateIrIDataChunkAutomatically) {
      it->second.collect = false;
      std::vector<char>().swap(it->second.collected);
    }
  }
  if (result != IncomingFileSet::kFileDone) return;

  Receive& done = it->second;
  ofs.fileData = nullptr;
  // The whole file is handed over in a new[] buffer only if collection lasted from offset 0 to the
  // end.
  if (done.collect && file.length) {
    ofs.fileData = new char[file.length];
    memcpy(ofs.fileData, done.collected.data(), file.length);
  }
  std::vector<char>().swap(done.collected);
  if (handler->OnFile(&ofs)) delete[] ofs.fileData;
  it = receives_.find(setId);
  // OnDownloadComplete is raised only once every file of the set is done, right after the last
  // file's OnFile.
  if (it == receives_.end() || it->second.handler != handler || !it->second.set.Complete()) return;

  FileListTransferCBInterface::DownloadCompleteStruct dcs;
  dcs.setID = setId;
  dcs.numberOfFilesInThisSet = (unsigned)it->second.set.Files().size();
  dcs.byteLengthOfThisSet = it->second.set.TotalLength();
  dcs.senderSystemAddress = packet->systemAddress;
  dcs.senderGuid = packet->guid;
  bool keep = handler->OnDownloadComplete(&dcs);
  it = receives_.find(setId);
  // A false return from OnDownloadComplete withdraws the receiver, with OnDereference; a true
  // return keeps it registered.
  if (it != receives_.end() && it->second.handler == handler && !keep) Withdraw(setId);
}

// Acks from another GUID, or ending past what was sent, are ignored. acked takes the maximum so a
// late smaller ack never lowers it. Reads restart afterwards because the window may have opened.
void FileListTransfer::OnAck(Packet* packet) {
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  uint16_t setId = 0, fileIndex = 0;
  uint32_t end = 0;
  if (!in.Read(setId) || !in.Read(fileIndex) || !in.Read(end)) return;
  for (auto& job : outgoing_)
    if (job->recipientGuid == packet->guid && job->setId == setId && job->fileIndex == fileIndex && end <= job->sent)
      job->acked = std::max(job->acked, end);
  StartNextReads();
}

PluginReceiveResult FileListTransfer::OnReceive(Packet* packet) {
  // Locally generated packets are left for other handlers.
  if (packet->length < 1 || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  switch (packet->data[0]) {
    case ID_FILE_LIST_TRANSFER_HEADER: OnHeader(packet); break;
    case ID_FILE_LIST_TRANSFER_FILE: OnBlock(packet, false); break;
    case ID_FILE_LIST_REFERENCE_PUSH: OnBlock(packet, true); break;
    case ID_FILE_LIST_REFERENCE_PUSH_ACK: OnAck(packet); break;
    default: return RR_CONTINUE_PROCESSING;
  }
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

// Handler updates run over a snapshot of ids because Withdraw erases from the map.
void FileListTransfer::Update() {
  std::vector<unsigned short> ids;
  for (auto& [id, r] : receives_) ids.push_back(id);
  for (unsigned short id : ids) {
    auto it = receives_.find(id);
    if (it != receives_.end() && it->second.handler && !it->second.handler->Update()) Withdraw(id);
  }

  std::deque<ReadResult> results;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The results are swapped out under the lock and then processed without it.
    results.swap(results_);
  }
  for (ReadResult& r : results) {
    for (auto& job : outgoing_) {
      // Results for jobs that were already removed find no match and are discarded.
      if (job->id != r.job) continue;
      // With length 2500 and chunk 1000, the result at offset 2000 must be 500 bytes; any other
      // size fails the job.
      uint32_t expected = std::min(job->chunkSize, job->length - r.offset);
      if (r.bytes.size() != expected) job->failed = true;  // the file shrank or cannot be read
      else job->ready[r.offset] = std::move(r.bytes);
      break;
    }
  }
  for (auto& job : outgoing_) {
    // Parts can finish out of order on several threads. ready keeps them by offset, and they go
    // out only while the lowest offset equals sent.
    while (!job->failed && !job->ready.empty() && job->ready.begin()->first == job->sent) {
      ReadResult part{job->id, job->sent, std::move(job->ready.begin()->second)};
      job->ready.erase(job->ready.begin());
      SendBlock(job->peer, *job, part);
    }
  }
  // Jobs that failed or have sent every byte are removed; a failed job sends nothing more.
  outgoing_.erase(std::remove_if(outgoing_.begin(), outgoing_.end(),
                                 [](const std::unique_ptr<Outgoing>& j) { return j->failed || j->sent >= j->length; }),
                  outgoing_.end());
  StartNextReads();
}

void FileListTransfer::OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID guid,
                                          PI2_LostConnectionReason) {
  // Jobs are matched by GUID. Receivers that have not started are matched by allowedSender
  // address, started ones by sender GUID.
  outgoing_.erase(std::remove_if(outgoing_.begin(), outgoing_.end(),
                                 [&](const std::unique_ptr<Outgoing>& j) { return j->recipientGuid == guid; }),
                  outgoing_.end());
  std::vector<unsigned short> gone;
  for (auto& [id, r] : receives_)
    if (r.started ? r.senderGuid == guid : r.allowedSender == systemAddress) gone.push_back(id);
  for (unsigned short id : gone) Withdraw(id);
}

// Drops all outgoing jobs without waiting for pending reads, whose results Update then discards.
// Every receiver is withdrawn, with OnDereference.
void FileListTransfer::OnRakPeerShutdown() {
  outgoing_.clear();
  std::vector<unsigned short> ids;
  for (auto& [id, r] : receives_) ids.push_back(id);
  for (unsigned short id : ids) Withdraw(id);
}

void FileListTransfer::OnDetach() { OnRakPeerShutdown(); }

}  // namespace RakNet
