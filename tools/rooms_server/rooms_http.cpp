// RoomsHttp: requests gathered by libmicrohttpd and answered by RoomsService.
#include "rooms_http.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rooms {

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string client_ip(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return "";
  char ip[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, ip, sizeof ip);
  return ip;
}

MHD_Result answer(MHD_Connection* connection, const RoomsAnswer& a) {
  MHD_Response* response =
      MHD_create_response_from_buffer(a.body.size(), const_cast<char*>(a.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json; charset=UTF-8");
  // Games send one request per connection: a kept connection would only hold a slot.
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(a.status), response);
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

// One request: the target as sent and the body, gathered up to the body limit.
struct RoomsHttp::Request {
  std::string target;
  std::string body;
  bool started = false;
  bool too_large = false;
};

struct RoomsHttpCallbacks {
  using Request = RoomsHttp::Request;

  static void OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode toe) {
    RoomsHttp* self = static_cast<RoomsHttp*>(cls);
    if (toe == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (!info) return;
      self->open_[connection] = RoomsHttp::Open{
          info->connect_fd, std::chrono::steady_clock::now() + std::chrono::seconds(self->settings_.request_timeout_seconds)};
    } else {
      auto it = self->open_.find(connection);
      if (it == self->open_.end()) return;
      delete it->second.request;
      self->open_.erase(it);
    }
  }

  // The raw target, before libmicrohttpd decodes it: the service parses the query itself.
  static void* OnUri(void* cls, const char* uri, MHD_Connection* connection) {
    RoomsHttp* self = static_cast<RoomsHttp*>(cls);
    auto it = self->open_.find(connection);
    if (it == self->open_.end()) return nullptr;
    delete it->second.request;
    it->second.request = new Request();
    it->second.request->target = uri ? uri : "";
    return it->second.request;
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                              const char* upload_data, size_t* upload_data_size, void** con_cls) {
    RoomsHttp* self = static_cast<RoomsHttp*>(cls);
    Request* r = static_cast<Request*>(*con_cls);
    if (!r) return MHD_NO;
    const size_t limit = self->settings_.max_body_bytes;
    if (!r->started) {
      r->started = true;
      const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // An announced body over the limit is read and dropped, then refused. (Answering before
      // the body is read would close a socket with unread input, whose reset may destroy the
      // answer; the whole-request time-out bounds how long dropping may take.)
      if (length && std::strtoull(length, nullptr, 10) > limit) r->too_large = true;
      return MHD_YES;
    }
    if (*upload_data_size > 0) {
      // Bytes past the limit are read and dropped, never kept.
      if (!r->too_large && r->body.size() + *upload_data_size <= limit)
        r->body.append(upload_data, *upload_data_size);
      else
        r->too_large = true;
      *upload_data_size = 0;
      return MHD_YES;
    }
    if (r->too_large) return answer(connection, {413, "{\"error\": \"body too large\"}"});
    return answer(connection, self->service_.Handle(method, r->target, r->body, client_ip(connection), now_seconds()));
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void** con_cls, MHD_RequestTerminationCode) {
    RoomsHttp* self = static_cast<RoomsHttp*>(cls);
    auto it = self->open_.find(connection);
    if (it != self->open_.end() && it->second.request == *con_cls) {
      delete it->second.request;
      it->second.request = nullptr;
    }
    *con_cls = nullptr;
  }
};

// A connection past its whole-request time-out is shut down; libmicrohttpd then sees it end and
// frees it. Runs on the loop's thread between two passes, while every listed socket is still open.
void RoomsHttp::CutOverdue() {
  const auto now = std::chrono::steady_clock::now();
  for (auto& [connection, open] : open_)
    if (!open.cut && now >= open.deadline) {
      shutdown(open.fd, SHUT_RDWR);
      open.cut = true;
    }
}

bool RoomsHttp::Start(const RoomsHttpSettings& settings, std::string* error) {
  settings_ = settings;
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(settings.port);
  int yes = 1;
  if (listen_fd_ < 0 || inet_pton(AF_INET, settings.bind_address.c_str(), &a.sin_addr) != 1 ||
      setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd_, 1024) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  socklen_t len = sizeof a;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);

  daemon_ = MHD_start_daemon(
      MHD_USE_EPOLL, 0, nullptr, nullptr, &RoomsHttpCallbacks::OnRequest, this,
      MHD_OPTION_LISTEN_SOCKET, listen_fd_,
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.max_connections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(settings.max_connections_per_address),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.request_timeout_seconds),
      // Requests are a few hundred bytes of head; bodies are gathered apart, up to their limit.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(16 * 1024),
      MHD_OPTION_URI_LOG_CALLBACK, &RoomsHttpCallbacks::OnUri, this,
      MHD_OPTION_NOTIFY_COMPLETED, &RoomsHttpCallbacks::OnCompleted, this,
      MHD_OPTION_NOTIFY_CONNECTION, &RoomsHttpCallbacks::OnConnection, this,
      MHD_OPTION_END);
  if (!daemon_) {
    *error = "the HTTP server did not start";
    return false;
  }
  return true;
}

void RoomsHttp::Run(const std::atomic<bool>& running) {
  while (running) {
    MHD_run_wait(daemon_, 250);
    CutOverdue();
  }
}

RoomsHttp::~RoomsHttp() {
  if (daemon_)
    MHD_stop_daemon(daemon_);  // closes the listening socket too
  else if (listen_fd_ >= 0)
    close(listen_fd_);
  for (auto& [connection, open] : open_) delete open.request;
}

}  // namespace rooms
