// HTTPConnection2: HTTP requests over an attached TCPInterface, one at a time, answered in order.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "plugin_interface.h"
#include "rak_string.h"
#include "rak_types.h"
#include "tcp_interface.h"

namespace RakNet {

// How far a received response text has come.
struct HttpResponseProgress {
  enum Status { Incomplete, Complete, Broken } status = Incomplete;
  // When Complete: the response text (a chunked body is handed over decoded) and where its body starts.
  std::string text;
  size_t content_offset = 0;
};

// Reads one response as its bytes arrive, looking at each byte a bounded number of times: a
// hostile server that sends its answer in tiny pieces costs no more than one that sends it at
// once. A response is complete at its Content-Length, at the end of a chunked body, at once
// when it may carry no body, and otherwise when the server closes the connection. A connection
// closed before the announced end, a malformed head, a head whose body end could be read in two
// ways (see parse_head) or an oversized response is Broken.
class HttpResponseParser {
 public:
  // Takes the next bytes; bytes after the end of a complete response are ignored.
  HttpResponseProgress::Status Feed(const char* data, size_t length);
  // The server closed the connection.
  HttpResponseProgress::Status Close();
  HttpResponseProgress::Status status() const { return status_; }
  // When Complete: the head followed by the (decoded) body, and where the body starts.
  const std::string& text() const { return text_; }
  size_t content_offset() const { return content_offset_; }

 private:
  enum class Step { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, UntilClose, Done };
  HttpResponseProgress::Status Fail();
  HttpResponseProgress::Status Finish();
  void StartBody();
  void Keep(const char* data, size_t length);

  HttpResponseProgress::Status status_ = HttpResponseProgress::Incomplete;
  Step step_ = Step::Head;
  size_t received_ = 0;      // raw bytes taken, against kMaxHttpResponseBytes
  std::string text_;         // the head of the final response, then the body
  size_t content_offset_ = 0;
  size_t left_ = 0;          // bytes still due in the body or the current chunk
  std::string line_;         // a chunk-size or trailer line being read
  size_t trailer_bytes_ = 0;
};

// The whole of `received` through an HttpResponseParser (for callers holding the bytes at once).
HttpResponseProgress ExamineHttpResponse(const std::string& received, bool connectionClosed);

// The status code of a response's status line ("HTTP/1.x NNN ..."), or 0 when it has none. The
// rooms client tells an accepted post from a refused one by it.
int HttpStatusCode(const char* response);

// Largest response accepted; anything longer is dropped unanswered.
constexpr size_t kMaxHttpResponseBytes = 8u << 20;

class HTTPConnection2 : public PluginInterface2, public TCPPlugin {
 public:
  HTTPConnection2() = default;
  ~HTTPConnection2() override;
  static HTTPConnection2* GetInstance() { return new HTTPConnection2(); }
  static void DestroyInstance(HTTPConnection2* h) { delete h; }

  // Queues a request text for host:port. Answers come back through GetResponse in the order
  // the requests were queued; a request that cannot be delivered or answered gets no answer.
  // Only plain IPv4 HTTP: useSSL or another ipVersion is refused (false).
  bool TransmitRequest(const RakString& stringToTransmit, const RakString& host, unsigned short port = 80,
                       bool useSSL = false, int ipVersion = 4, SystemAddress useAddress = UNASSIGNED_SYSTEM_ADDRESS,
                       void* userData = nullptr);
  // Takes the oldest finished answer: the request text and host sent, the whole response text,
  // the server's address and the offset of the body in the response (-1 when it has none).
  bool GetResponse(RakString& stringTransmitted, RakString& hostTransmitted, RakString& responseReceived,
                   SystemAddress& hostReceived, int& contentOffset);
  bool GetResponse(RakString& stringTransmitted, RakString& hostTransmitted, RakString& responseReceived,
                   SystemAddress& hostReceived, int& contentOffset, void** userData);
  bool IsBusy() const;
  bool HasResponse() const;

  // How long a server may take to answer a delivered request before it is given up.
  void SetResponseTimeoutMs(unsigned ms) { response_timeout_ = std::chrono::milliseconds(ms); }

  void SetTCPInterface(TCPInterface* tcp) override { tcp_ = tcp; }
  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnNewConnection(const SystemAddress& systemAddress, RakNetGUID guid, bool isIncoming) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID guid, PI2_LostConnectionReason reason) override;
  void OnFailedConnectionAttempt(Packet* packet, int reason) override;

 private:
  struct Request {
    RakString text, host;
    unsigned short port = 80;
    SystemAddress useAddress;
    void* userData = nullptr;
  };
  struct Answer {
    Request request;
    RakString response;
    SystemAddress from;
    int contentOffset = -1;
  };
  enum class State { Idle, Connecting, Receiving };

  void StartNext();
  void Finish(bool answered);
  // Gives up the current request when its server has taken longer than the answer limit.
  bool TimedOut();

  mutable std::mutex mutex_;
  TCPInterface* tcp_ = nullptr;
  std::deque<Request> pending_;
  std::deque<Answer> answers_;
  State state_ = State::Idle;
  Request current_;
  SystemAddress expected_;  // address being connected to, unassigned while a name resolves
  SystemAddress server_;
  HttpResponseParser parser_;
  std::chrono::steady_clock::time_point sent_at_;
  std::chrono::milliseconds response_timeout_{30000};
};

}  // namespace RakNet
