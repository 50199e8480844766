// HTTPConnection2: request queue, response framing and the answers in request order.
#include "http_connection2.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace RakNet {

namespace {

constexpr size_t kMaxHeadBytes = 64u << 10;
constexpr size_t kMaxPending = 1024;

bool equals_nocase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Decimal digits only, at most `limit`.
bool parse_size(const std::string& s, size_t limit, size_t* out) {
  if (s.empty() || s.size() > 12) return false;
  size_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  if (v > limit) return false;
  *out = v;
  return true;
}

struct Head {
  int status = 0;
  bool has_length = false;
  size_t length = 0;
  bool chunked = false;
  bool ok = false;
};

Head parse_head(const std::string& head) {
  Head h;
  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  if (status_line.size() < 12 || status_line.compare(0, 7, "HTTP/1.") != 0 || status_line[8] != ' ') return h;
  for (int i = 9; i < 12; ++i)
    if (!std::isdigit(static_cast<unsigned char>(status_line[i]))) return h;
  h.status = std::stoi(status_line.substr(9, 3));
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (equals_nocase(name, "Content-Length")) {
      size_t v;
      if (!parse_size(value, kMaxHttpResponseBytes, &v)) return h;
      if (h.has_length && v != h.length) return h;  // two different lengths: no safe framing
      h.has_length = true;
      h.length = v;
    } else if (equals_nocase(name, "Transfer-Encoding")) {
      h.chunked = strcasestr(value.c_str(), "chunked") != nullptr;
    }
  }
  h.ok = true;
  return h;
}

// Decodes a chunked body starting at `pos`. Returns Incomplete until the last chunk and its
// trailer have arrived.
HttpResponseProgress::Status decode_chunked(const std::string& in, size_t pos, std::string* body) {
  body->clear();
  for (;;) {
    size_t line_end = in.find("\r\n", pos);
    if (line_end == std::string::npos) return in.size() - pos > 64 ? HttpResponseProgress::Broken : HttpResponseProgress::Incomplete;
    std::string size_text = trim(in.substr(pos, line_end - pos));
    size_text = size_text.substr(0, size_text.find(';'));
    if (size_text.empty() || size_text.size() > 8) return HttpResponseProgress::Broken;
    size_t size = 0;
    for (char c : size_text) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return HttpResponseProgress::Broken;
      size = size * 16 + static_cast<size_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    pos = line_end + 2;
    if (size == 0) {
      // Trailer lines, then an empty line.
      for (;;) {
        size_t end = in.find("\r\n", pos);
        if (end == std::string::npos) return HttpResponseProgress::Incomplete;
        if (end == pos) return HttpResponseProgress::Complete;
        pos = end + 2;
      }
    }
    if (body->size() + size > kMaxHttpResponseBytes) return HttpResponseProgress::Broken;
    if (in.size() < pos + size + 2) return HttpResponseProgress::Incomplete;
    if (in.compare(pos + size, 2, "\r\n") != 0) return HttpResponseProgress::Broken;
    body->append(in, pos, size);
    pos += size + 2;
  }
}

}  // namespace

int HttpStatusCode(const char* response) {
  if (!response) return 0;
  std::string status_line(response, strnlen(response, 16));
  status_line = status_line.substr(0, status_line.find("\r\n"));
  if (status_line.size() < 12 || status_line.compare(0, 7, "HTTP/1.") != 0 || status_line[8] != ' ') return 0;
  for (int i = 9; i < 12; ++i)
    if (!std::isdigit(static_cast<unsigned char>(status_line[i]))) return 0;
  if (status_line.size() > 12 && status_line[12] != ' ') return 0;
  return std::stoi(status_line.substr(9, 3));
}

HttpResponseProgress ExamineHttpResponse(const std::string& received, bool connectionClosed) {
  HttpResponseProgress out;
  const auto broken = [&] {
    out.status = HttpResponseProgress::Broken;
    return out;
  };
  const auto waiting = [&] {
    out.status = connectionClosed ? HttpResponseProgress::Broken : HttpResponseProgress::Incomplete;
    return out;
  };
  if (received.size() > kMaxHttpResponseBytes) return broken();
  size_t start = 0;
  for (;;) {
    size_t head_end = received.find("\r\n\r\n", start);
    if (head_end == std::string::npos) return received.size() - start > kMaxHeadBytes ? broken() : waiting();
    if (head_end - start > kMaxHeadBytes) return broken();
    Head head = parse_head(received.substr(start, head_end - start));
    if (!head.ok) return broken();
    size_t body = head_end + 4;
    if (head.status >= 100 && head.status < 200) {  // interim answer: the real one follows
      start = body;
      continue;
    }
    const std::string head_text = received.substr(start, body - start);
    if (head.status == 204 || head.status == 304) {
      out.text = head_text;
    } else if (head.chunked) {
      std::string decoded;
      HttpResponseProgress::Status st = decode_chunked(received, body, &decoded);
      if (st == HttpResponseProgress::Broken) return broken();
      if (st == HttpResponseProgress::Incomplete) return waiting();
      out.text = head_text + decoded;
    } else if (head.has_length) {
      if (received.size() - body < head.length) return waiting();
      out.text = head_text + received.substr(body, head.length);
    } else {
      if (!connectionClosed) return out;  // the body ends where the server closes
      out.text = head_text + received.substr(body);
    }
    out.content_offset = head_text.size();
    out.status = HttpResponseProgress::Complete;
    return out;
  }
}

HTTPConnection2::~HTTPConnection2() {
  if (tcp_) tcp_->DetachPlugin(this);
}

bool HTTPConnection2::TransmitRequest(const RakString& stringToTransmit, const RakString& host, unsigned short port,
                                      bool useSSL, int ipVersion, SystemAddress useAddress, void* userData) {
  if (useSSL || ipVersion != 4 || (host.IsEmpty() && useAddress == UNASSIGNED_SYSTEM_ADDRESS) ||
      stringToTransmit.IsEmpty())
    return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.size() >= kMaxPending) return false;
  pending_.push_back(Request{stringToTransmit, host, port, useAddress, userData});
  return true;
}

bool HTTPConnection2::GetResponse(RakString& stringTransmitted, RakString& hostTransmitted,
                                  RakString& responseReceived, SystemAddress& hostReceived, int& contentOffset) {
  void* ignored;
  return GetResponse(stringTransmitted, hostTransmitted, responseReceived, hostReceived, contentOffset, &ignored);
}

bool HTTPConnection2::GetResponse(RakString& stringTransmitted, RakString& hostTransmitted,
                                  RakString& responseReceived, SystemAddress& hostReceived, int& contentOffset,
                                  void** userData) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (answers_.empty()) return false;
  Answer& a = answers_.front();
  stringTransmitted = a.request.text;
  hostTransmitted = a.request.host;
  responseReceived = a.response;
  hostReceived = a.from;
  contentOffset = a.contentOffset;
  if (userData) *userData = a.request.userData;
  answers_.pop_front();
  return true;
}

bool HTTPConnection2::IsBusy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ != State::Idle || !pending_.empty();
}

bool HTTPConnection2::HasResponse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !answers_.empty();
}

// Called with mutex_ held.
void HTTPConnection2::StartNext() {
  while (state_ == State::Idle && tcp_ && tcp_->IsStarted() && !pending_.empty()) {
    current_ = pending_.front();
    pending_.pop_front();
    received_.clear();
    state_ = State::Connecting;
    if (current_.useAddress != UNASSIGNED_SYSTEM_ADDRESS) {
      std::string ip = current_.useAddress.ToString(false);
      expected_ = tcp_->Connect(ip.c_str(), current_.useAddress.GetPort(), false);
    } else {
      expected_ = tcp_->Connect(current_.host.C_String(), current_.port, false);
    }
  }
}

// Called with mutex_ held.
void HTTPConnection2::Finish(bool answered, const HttpResponseProgress& progress) {
  if (answered) {
    Answer a;
    a.request = current_;
    a.response = RakString(progress.text);
    a.from = server_;
    a.contentOffset = static_cast<int>(progress.content_offset);
    answers_.push_back(std::move(a));
  }
  received_.clear();
  state_ = State::Idle;
  StartNext();
}

void HTTPConnection2::Update() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::Receiving && std::chrono::steady_clock::now() - sent_at_ > response_timeout_) {
    if (tcp_) tcp_->CloseConnection(server_);
    Finish(false, {});
    return;
  }
  StartNext();
}

void HTTPConnection2::OnNewConnection(const SystemAddress& systemAddress, RakNetGUID, bool isIncoming) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (isIncoming || state_ != State::Connecting || !tcp_) return;
  if (expected_ != UNASSIGNED_SYSTEM_ADDRESS && systemAddress != expected_) return;
  server_ = systemAddress;
  state_ = State::Receiving;
  sent_at_ = std::chrono::steady_clock::now();
  tcp_->Send(current_.text.C_String(), static_cast<unsigned>(current_.text.GetLength()), server_, false);
}

void HTTPConnection2::OnFailedConnectionAttempt(Packet* packet, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::Connecting) return;
  if (expected_ != UNASSIGNED_SYSTEM_ADDRESS && packet && packet->systemAddress != expected_) return;
  Finish(false, {});
}

PluginReceiveResult HTTPConnection2::OnReceive(Packet* packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::Receiving || !packet || packet->systemAddress != server_) return RR_CONTINUE_PROCESSING;
  received_.append(reinterpret_cast<const char*>(packet->data), packet->length);
  HttpResponseProgress progress = ExamineHttpResponse(received_, false);
  if (progress.status != HttpResponseProgress::Incomplete) {
    // Done with this connection either way; a kept-alive one is not left to hold up the next request.
    if (tcp_) tcp_->CloseConnection(server_);
    Finish(progress.status == HttpResponseProgress::Complete, progress);
  }
  return RR_CONTINUE_PROCESSING;
}

void HTTPConnection2::OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID, PI2_LostConnectionReason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::Receiving || systemAddress != server_) return;
  HttpResponseProgress progress = ExamineHttpResponse(received_, true);
  Finish(progress.status == HttpResponseProgress::Complete, progress);
}

}  // namespace RakNet
