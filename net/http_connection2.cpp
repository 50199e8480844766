// HTTPConnection2: request queue, response framing and the answers in request order.
#include "http_connection2.h"

#include <algorithm>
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

// "HTTP/1.<digit> <three digits>", then the end of the line or a space and a reason: the status
// code, or 0 for any other shape ("HTTP/1.1 2000" is not 200).
int status_of(const std::string& line) {
  if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || !std::isdigit(static_cast<unsigned char>(line[7])) ||
      line[8] != ' ')
    return 0;
  for (int i = 9; i < 12; ++i)
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
  if (line.size() > 12 && line[12] != ' ') return 0;
  return std::stoi(line.substr(9, 3));
}

struct Head {
  int status = 0;
  bool has_length = false;
  size_t length = 0;
  bool chunked = false;
  bool ok = false;
};

// An answer whose end could be read in two ways is refused, never guessed: a hostile server
// would otherwise choose which of its bytes we take for the body.
Head parse_head(const std::string& head) {
  Head h;
  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  h.status = status_of(status_line);
  if (h.status == 0) return h;
  const bool http10 = status_line[7] == '0';
  int encodings = 0;
  bool framing_field = false;  // the field before this line is Content-Length or Transfer-Encoding
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    // A line that begins with a blank continues the field before it for some readers (an
    // obsolete fold) and is a field of its own for others.
    const bool fold = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (fold && framing_field) return h;
    size_t colon = line.find(':');
    std::string raw_name = colon == std::string::npos ? "" : line.substr(0, colon);
    std::string name = trim(raw_name);
    framing_field = equals_nocase(name, "Content-Length") || equals_nocase(name, "Transfer-Encoding");
    if (!framing_field) continue;
    // Blanks around the name (a fold, or before the colon): one reader takes the field, another ignores it.
    if (name.size() != raw_name.size()) return h;
    std::string value = trim(line.substr(colon + 1));
    if (equals_nocase(name, "Content-Length")) {
      size_t v;
      if (!parse_size(value, kMaxHttpResponseBytes, &v)) return h;
      if (h.has_length && v != h.length) return h;  // two different lengths: no safe framing
      h.has_length = true;
      h.length = v;
    } else {
      // Only plain "chunked" is read; any other coding, a list or a repeat has no body end we know.
      if (++encodings > 1 || !equals_nocase(value, "chunked")) return h;
      h.chunked = true;
    }
  }
  // A length beside chunks announces two ends; HTTP/1.0 has no chunks at all.
  if (h.chunked && (h.has_length || http10)) return h;
  h.ok = true;
  return h;
}

bool hex_digit(char c, size_t* value) {
  if (c >= '0' && c <= '9') *value = static_cast<size_t>(c - '0');
  else if (c >= 'a' && c <= 'f') *value = static_cast<size_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') *value = static_cast<size_t>(c - 'A' + 10);
  else return false;
  return true;
}

// A chunk-size line without its line end: hex digits, optionally followed by ";extensions".
bool parse_chunk_size(const std::string& line, size_t* size) {
  std::string text = trim(line.substr(0, line.find(';')));
  if (text.empty() || text.size() > 8) return false;
  size_t v = 0;
  for (char c : text) {
    size_t d;
    if (!hex_digit(c, &d)) return false;
    v = v * 16 + d;
  }
  *size = v;
  return true;
}

constexpr size_t kMaxChunkSizeLine = 64;

}  // namespace

int HttpStatusCode(const char* response) {
  if (!response) return 0;
  std::string status_line(response, strnlen(response, 16));
  return status_of(status_line.substr(0, status_line.find("\r\n")));
}

HttpResponseProgress::Status HttpResponseParser::Fail() {
  status_ = HttpResponseProgress::Broken;
  step_ = Step::Done;
  text_.clear();
  line_.clear();
  return status_;
}

HttpResponseProgress::Status HttpResponseParser::Finish() {
  status_ = HttpResponseProgress::Complete;
  step_ = Step::Done;
  line_.clear();
  return status_;
}

// Appends to the kept text, its room growing as a string's does but never past the answer
// limit (the text is never longer than the bytes received): doubling alone would keep up to
// twice the limit.
void HttpResponseParser::Keep(const char* data, size_t length) {
  const size_t need = text_.size() + length;
  if (need > text_.capacity()) {
    std::string grown;
    grown.reserve(std::min(std::max(need, 2 * text_.capacity()), kMaxHttpResponseBytes));
    grown = text_;
    text_.swap(grown);
  }
  text_.append(data, length);
}

// Called when text_ holds exactly the head of the final response.
void HttpResponseParser::StartBody() {
  Head head = parse_head(text_);
  if (!head.ok) {
    Fail();
    return;
  }
  if (head.status >= 100 && head.status < 200) {  // interim answer: the real one follows
    text_.clear();
    return;
  }
  content_offset_ = text_.size();
  if (head.status == 204 || head.status == 304) {
    Finish();
  } else if (head.chunked) {
    step_ = Step::ChunkSize;
    line_.clear();
  } else if (head.has_length) {
    left_ = head.length;
    step_ = Step::Body;
    if (left_ == 0) Finish();
  } else {
    step_ = Step::UntilClose;  // the body ends where the server closes
  }
}

HttpResponseProgress::Status HttpResponseParser::Feed(const char* data, size_t length) {
  if (status_ != HttpResponseProgress::Incomplete) return status_;
  // Whatever lies beyond the limit can only belong to an oversized response.
  const bool over = length > kMaxHttpResponseBytes - received_;
  if (over) length = kMaxHttpResponseBytes - received_;
  received_ += length;
  const char* end = data + length;
  while (data < end && status_ == HttpResponseProgress::Incomplete) {
    switch (step_) {
      case Step::Head: {
        // Byte by byte up to the empty line, so that the body's bytes are never searched.
        while (data < end) {
          char c = *data++;
          // Lines end with CR LF only: a lone CR or LF ends a line for some readers, not for others.
          if ((c == '\n') != (!text_.empty() && text_.back() == '\r')) return Fail();
          text_ += c;
          if (c == '\n' && text_.size() >= 4 && text_.compare(text_.size() - 4, 4, "\r\n\r\n") == 0) {
            text_.resize(text_.size() - 4);
            if (text_.size() > kMaxHeadBytes) return Fail();
            text_ += "\r\n\r\n";
            StartBody();
            break;
          }
          if (text_.size() > kMaxHeadBytes + 4) return Fail();
        }
        break;
      }
      case Step::Body:
      case Step::ChunkData: {
        size_t n = std::min(left_, static_cast<size_t>(end - data));
        Keep(data, n);
        data += n;
        left_ -= n;
        if (left_ == 0) {
          if (step_ == Step::Body) return Finish();
          step_ = Step::ChunkDataEnd;
          line_.clear();
        }
        break;
      }
      case Step::ChunkDataEnd: {
        // Each chunk's data is followed by exactly CR LF.
        char c = *data++;
        if (c != (line_.empty() ? '\r' : '\n')) return Fail();
        line_ += c;
        if (line_.size() == 2) {
          line_.clear();
          step_ = Step::ChunkSize;
        }
        break;
      }
      case Step::ChunkSize: {
        char c = *data++;
        if (c == '\n' && !line_.empty() && line_.back() == '\r') {
          line_.pop_back();
          size_t size;
          if (!parse_chunk_size(line_, &size)) return Fail();
          line_.clear();
          if (size == 0) {
            step_ = Step::Trailer;
            trailer_bytes_ = 0;
          } else {
            if (size > kMaxHttpResponseBytes - (text_.size() - content_offset_)) return Fail();
            left_ = size;
            step_ = Step::ChunkData;
          }
        } else {
          if (c == '\n' || (!line_.empty() && line_.back() == '\r')) return Fail();  // a lone LF or CR
          line_ += c;
          if (line_.size() > kMaxChunkSizeLine) return Fail();
        }
        break;
      }
      case Step::Trailer: {
        // Trailer lines, then an empty line; their contents are not used. line_ keeps only
        // whether the line has bytes ("x") and whether the last one was CR.
        char c = *data++;
        if (++trailer_bytes_ > kMaxHeadBytes) return Fail();
        if ((c == '\n') != (!line_.empty() && line_.back() == '\r')) return Fail();  // a lone LF or CR
        if (c == '\n') {
          if (line_ == "\r") return Finish();
          line_.clear();
        } else if (c == '\r') {
          line_ = line_.empty() ? "\r" : "x\r";
        } else {
          line_ = "x";
        }
        break;
      }
      case Step::UntilClose:
        Keep(data, static_cast<size_t>(end - data));
        data = end;
        break;
      case Step::Done:
        data = end;
        break;
    }
  }
  if (over && status_ == HttpResponseProgress::Incomplete) return Fail();
  return status_;
}

HttpResponseProgress::Status HttpResponseParser::Close() {
  if (status_ != HttpResponseProgress::Incomplete) return status_;
  return step_ == Step::UntilClose ? Finish() : Fail();
}

HttpResponseProgress ExamineHttpResponse(const std::string& received, bool connectionClosed) {
  HttpResponseParser parser;
  parser.Feed(received.data(), received.size());
  if (connectionClosed) parser.Close();
  HttpResponseProgress out;
  out.status = parser.status();
  if (out.status == HttpResponseProgress::Complete) {
    out.text = parser.text();
    out.content_offset = parser.content_offset();
  }
  return out;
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
    parser_ = HttpResponseParser();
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
void HTTPConnection2::Finish(bool answered) {
  if (answered) {
    Answer a;
    a.request = current_;
    a.response = RakString(parser_.text());
    a.from = server_;
    a.contentOffset = static_cast<int>(parser_.content_offset());
    answers_.push_back(std::move(a));
  }
  parser_ = HttpResponseParser();
  state_ = State::Idle;
  StartNext();
}

// Called with mutex_ held.
bool HTTPConnection2::TimedOut() {
  if (state_ != State::Receiving || std::chrono::steady_clock::now() - sent_at_ <= response_timeout_) return false;
  if (tcp_) tcp_->CloseConnection(server_);
  Finish(false);
  return true;
}

void HTTPConnection2::Update() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (TimedOut()) return;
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
  Finish(false);
}

PluginReceiveResult HTTPConnection2::OnReceive(Packet* packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::Receiving || !packet || packet->systemAddress != server_) return RR_CONTINUE_PROCESSING;
  // The answer limit holds for every piece, not only between passes: one pass may bring many.
  if (TimedOut()) return RR_CONTINUE_PROCESSING;
  HttpResponseProgress::Status status = parser_.Feed(reinterpret_cast<const char*>(packet->data), packet->length);
  if (status != HttpResponseProgress::Incomplete) {
    // Done with this connection either way; a kept-alive one is not left to hold up the next request.
    if (tcp_) tcp_->CloseConnection(server_);
    Finish(status == HttpResponseProgress::Complete);
  }
  return RR_CONTINUE_PROCESSING;
}

void HTTPConnection2::OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID, PI2_LostConnectionReason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::Receiving || systemAddress != server_) return;
  Finish(parser_.Close() == HttpResponseProgress::Complete);
}

}  // namespace RakNet
