// RoomsHttp: the rooms list's HTTP side on libmicrohttpd, one event loop for every connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "rooms_service.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace rooms {

struct RoomsHttpSettings {
  std::string bind_address = "0.0.0.0";
  unsigned short port = 80;  // 0: any free port
  unsigned max_connections = 4000;
  unsigned max_connections_per_address = 16;
  unsigned request_timeout_seconds = 10;
  size_t max_body_bytes = 8192;
};

// Idle or slow connections cost one socket and a small buffer each and hold up nobody: every
// connection is served from one epoll loop, never by a thread that waits on it. Each connection
// has a whole-request time-out besides the idle one, so trickling a byte now and then does not
// keep it open, and each answer closes its connection.
class RoomsHttp {
 public:
  explicit RoomsHttp(RoomsService& service) : service_(service) {}
  ~RoomsHttp();
  RoomsHttp(const RoomsHttp&) = delete;
  RoomsHttp& operator=(const RoomsHttp&) = delete;

  // Listens; false with `error` set when the port cannot be used.
  bool Start(const RoomsHttpSettings& settings, std::string* error);
  unsigned short port() const { return port_; }
  // Serves until `running` turns false (checked at least every 250 ms).
  void Run(const std::atomic<bool>& running);

 private:
  struct Request;
  struct Open {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    bool cut = false;
    // The request being read. Owned here, not by libmicrohttpd: a connection that ends before
    // its head is complete gets no completion call for it.
    Request* request = nullptr;
  };
  void CutOverdue();

  RoomsService& service_;
  RoomsHttpSettings settings_;
  MHD_Daemon* daemon_ = nullptr;
  int listen_fd_ = -1;
  unsigned short port_ = 0;
  std::unordered_map<MHD_Connection*, Open> open_;  // touched only on the loop's thread
  friend struct RoomsHttpCallbacks;
};

}  // namespace rooms
