// TCPInterface: a poll loop on a worker thread owns the sockets; the owner's thread reads events.
#include "tcp_interface.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace RakNet {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes received but not yet taken by the owner; above this the worker stops reading, so a
// fast sender cannot fill the memory of an owner that is slow to call Receive.
constexpr size_t kMaxQueuedBytes = 16u << 20;
// One recv reads at most this many bytes, so a single Data event carries at most 64 KiB.
constexpr size_t kReadChunk = 64u << 10;
// Charged per event on top of its bytes: with one-byte reads, 16 MiB / (1 + 128) gives about
// 130,000 events before reading pauses.
constexpr size_t kEventOverheadBytes = 128;
// Notices the owner never collects are capped, oldest dropped.
constexpr size_t kMaxNotices = 256;

// Worker-to-owner message; id names the connection even when a later connection reuses the same
// address text, and bytes is filled only for Data.
struct Event {
  enum Kind { Completed, Failed, Incoming, Lost, Data } kind;
  uint64_t id;
  SystemAddress address;
  std::string bytes;
};

// Owner-to-worker request; fd is used only by Adopt, bytes only by Send, and bind_address only
// when bind is set.
struct Command {
  enum Kind { Connect, ConnectFailed, Adopt, Send, Close } kind;
  uint64_t id;
  sockaddr_in address{};
  sockaddr_in bind_address{};
  bool bind = false;
  bool known = true;  // the address is known (false: a name that did not resolve)
  int fd = -1;
  std::string bytes;
};

SystemAddress to_system_address(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  std::string text = std::string(ip) + "|" + std::to_string(ntohs(a.sin_port));
  SystemAddress out;
  out.FromString(text.c_str());
  return out;
}

// Key of live_; events and the owner's calls must turn the same address into the same key for
// lookups to match.
std::string key_of(const SystemAddress& a) { return std::string(a.ToString(true, '|')); }

// Takes only a dotted IPv4 literal and does no lookup; out is left untouched on failure.
bool parse_ipv4(const char* host, unsigned short port, sockaddr_in* out) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (!host || inet_pton(AF_INET, host, &a.sin_addr) != 1) return false;
  *out = a;
  return true;
}

// Tries the literal first, then a blocking getaddrinfo that takes the first IPv4 result; the port
// is set afterwards because no service was passed to the lookup.
bool resolve_ipv4(const char* host, unsigned short port, sockaddr_in* out) {
  if (parse_ipv4(host, port, out)) return true;
  if (!host || !*host) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  sockaddr_in a = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  a.sin_port = htons(port);
  *out = a;
  return true;
}

// Non-blocking, so connect, accept and recv on the worker return at once instead of waiting.
int open_socket() { return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

// Everything here is guarded by m except wake_fd, which is fixed at construction.
struct TCPInterface::Shared {
  std::mutex m;
  int wake_fd = -1;
  bool quit = false;
  std::deque<Command> commands;
  std::deque<Event> events;
  size_t queued_bytes = 0;
  uint64_t next_id = 1;
  unsigned max_connections = 0;
  unsigned max_incoming = 0;
  // Pending + open connections. Signed: the owner and the worker may each give back the same
  // slot for a moment (see the Close command).
  int active = 0;
  unsigned incoming_open = 0;
  unsigned connect_timeout_ms = 10000;
  int listen_fd = -1;
  unsigned short listen_port = 0;
  bool started = false;

  // If eventfd fails, wake_fd stays -1 and Start refuses to run.
  Shared() { wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~Shared() {
    if (wake_fd >= 0) close(wake_fd);
  }
  // Adds one to the eventfd counter, which makes the worker's poll on wake_fd return.
  void Wake() {
    uint64_t one = 1;
    if (write(wake_fd, &one, sizeof one) < 0) {
      // The counter is already non-zero: the worker wakes anyway.
    }
  }
};

namespace {

// Worker-only state; deadline matters only while connecting, and out holds bytes the socket has
// not yet taken.
struct Conn {
  uint64_t id;
  int fd;
  SystemAddress address;
  bool connecting;
  bool incoming;
  Clock::time_point deadline;
  std::string out;
};

// The worker: runs until `quit`, owns every socket.
void run_worker(std::shared_ptr<TCPInterface::Shared> s) {
  std::vector<Conn> conns;
  std::vector<pollfd> fds;
  std::vector<char> read_buffer(kReadChunk);
  // Called only with s->m held.
  auto emit = [&](Event::Kind kind, uint64_t id, const SystemAddress& a, std::string bytes = {}) {
    // Each event costs its bookkeeping besides its bytes, so many tiny reads count too.
    s->queued_bytes += bytes.size() + kEventOverheadBytes;
    s->events.push_back(Event{kind, id, a, std::move(bytes)});
  };
  // counted is false only for Close, whose slot the owner already gave back; the incoming_open
  // check keeps the unsigned count from wrapping below zero.
  auto drop = [&](size_t i, bool counted = true) {  // under lock
    close(conns[i].fd);
    if (counted) --s->active;
    if (conns[i].incoming && s->incoming_open) --s->incoming_open;
    conns.erase(conns.begin() + static_cast<long>(i));
  };
  // Each pass applies commands under the lock, polls without it, then handles readiness under the
  // lock again.
  for (;;) {
    std::deque<Command> commands;
    {
      std::lock_guard<std::mutex> lock(s->m);
      if (s->quit) break;
      // Swapping takes every queued command at once and lets the owner keep queuing while they
      // run.
      commands.swap(s->commands);
      for (Command& c : commands) {
        switch (c.kind) {
          case Command::ConnectFailed:
            emit(Event::Failed, c.id, c.known ? to_system_address(c.address) : UNASSIGNED_SYSTEM_ADDRESS);
            // Gives back the slot Connect reserved for this attempt.
            --s->active;
            break;
          case Command::Adopt:
            // A socket already connected by a blocking Connect; no Completed event, since Connect
            // returned the address and filled live_ itself.
            conns.push_back(Conn{c.id, c.fd, to_system_address(c.address), false, false, {}, {}});
            break;
          // Connection opened by the worker: an immediate success emits Completed at once,
          // EINPROGRESS waits for POLLOUT until the deadline, and any other failure frees the
          // slot.
          case Command::Connect: {
            SystemAddress a = to_system_address(c.address);
            int fd = open_socket();
            if (fd >= 0 && c.bind && bind(fd, reinterpret_cast<sockaddr*>(&c.bind_address), sizeof c.bind_address) != 0) {
              close(fd);
              fd = -1;
            }
            int rc = fd < 0 ? -1 : connect(fd, reinterpret_cast<sockaddr*>(&c.address), sizeof c.address);
            if (fd >= 0 && (rc == 0 || errno == EINPROGRESS)) {
              auto deadline = Clock::now() + std::chrono::milliseconds(s->connect_timeout_ms);
              conns.push_back(Conn{c.id, fd, a, rc != 0, false, deadline, {}});
              if (rc == 0) emit(Event::Completed, c.id, a);
            } else {
              if (fd >= 0) close(fd);
              emit(Event::Failed, c.id, a);
              --s->active;
            }
            break;
          }
          // Bytes for an id with no open connection here are dropped without notice.
          case Command::Send:
            for (Conn& conn : conns)
              if (conn.id == c.id) conn.out += c.bytes;
            break;
          case Command::Close: {
            // The owner already gave the slot back; if the connection was lost meanwhile the
            // loss gave it back too, so take one back.
            bool found = false;
            for (size_t i = 0; i < conns.size() && !found; ++i)
              if (conns[i].id == c.id) {
                drop(i, false);
                found = true;
              }
            if (!found) ++s->active;
            break;
          }
        }
      }
    }

    bool may_read;
    int listen_fd;
    {
      std::lock_guard<std::mutex> lock(s->m);
      // Snapshot for this pass; Pump resets queued_bytes to zero, but nothing wakes the worker, so
      // reading resumes within the 100 ms poll cap.
      may_read = s->queued_bytes < kMaxQueuedBytes;
      listen_fd = s->listen_fd;
    }
    fds.clear();
    // The wake entry is always at index 0 and the listener, when present, at index 1, which the
    // accept step relies on.
    fds.push_back(pollfd{s->wake_fd, POLLIN, 0});
    if (listen_fd >= 0) fds.push_back(pollfd{listen_fd, POLLIN, 0});
    // conns[k] pairs with fds[first_conn + k].
    const size_t first_conn = fds.size();
    // Poll never waits longer than 100 ms, so connection deadlines get checked even when nothing
    // happens.
    int timeout_ms = 100;
    auto now = Clock::now();
    for (const Conn& c : conns) {
      short ev = 0;
      if (c.connecting) {
        ev = POLLOUT;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
        // A deadline 37 ms away gives 38; one already past gives a negative value, clamped to 0,
        // so poll returns at once and the deadline check fails the attempt.
        timeout_ms = static_cast<int>(std::clamp<long long>(left + 1, 0, timeout_ms));
      } else {
        if (may_read) ev |= POLLIN;
        if (!c.out.empty()) ev |= POLLOUT;
      }
      // While the owner is behind, a connection with nothing to send is not watched at all:
      // its hang-up must not be seen (and its unread bytes dropped) before the owner catches up.
      fds.push_back(pollfd{ev == 0 ? -1 : c.fd, ev, 0});
    }
    poll(fds.data(), fds.size(), timeout_ms);

    uint64_t drained;
    // Empties the eventfd so the next poll does not return at once for an old wake.
    while (read(s->wake_fd, &drained, sizeof drained) > 0) {
    }

    // The lock stays held for the rest of the pass, including accept, recv and send.
    std::lock_guard<std::mutex> lock(s->m);
    if (s->quit) break;
    if (listen_fd >= 0 && (fds[1].revents & POLLIN)) {
      // Accepts until the non-blocking listener reports nothing more.
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // Over either limit the connection is accepted and closed at once, with no event, so the
        // backlog does not keep waking poll.
        if (s->active >= static_cast<int>(s->max_connections) || s->incoming_open >= s->max_incoming) {
          close(fd);
          continue;
        }
        ++s->active;
        ++s->incoming_open;
        // Shared with Connect, so ids from both threads never collide.
        uint64_t id = s->next_id++;
        conns.push_back(Conn{id, fd, to_system_address(from), false, true, {}, {}});
        emit(Event::Incoming, id, conns.back().address);
      }
    }
    // Walk the connections that were polled (accepted ones are newer and sit at the end).
    now = Clock::now();
    // Connections accepted in this pass were appended after poll and have no entry in fds, so only
    // the first polled are walked.
    const size_t polled = fds.size() - first_conn;
    // Walks backwards so drop(k) erasing an element never shifts one still to be visited.
    for (size_t k = polled; k-- > 0;) {
      Conn& c = conns[k];
      short re = fds[first_conn + k].revents;
      if (c.connecting) {
        if (re & (POLLOUT | POLLERR | POLLHUP)) {
          int err = 0;
          socklen_t len = sizeof err;
          // SO_ERROR tells a finished connect from a refused one, since POLLOUT is reported in
          // both cases.
          getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
          if (err == 0) {
            c.connecting = false;
            emit(Event::Completed, c.id, c.address);
          } else {
            emit(Event::Failed, c.id, c.address);
            drop(k);
          }
        } else if (now >= c.deadline) {
          emit(Event::Failed, c.id, c.address);
          drop(k);
        }
        continue;
      }
      bool lost = false;
      if (re & POLLIN) {
        // One recv per connection per pass, so one busy peer cannot starve the others.
        ssize_t n = recv(c.fd, read_buffer.data(), read_buffer.size(), 0);
        if (n > 0) {
          // A copy of exactly the bytes read: a server that sends one byte at a time must not
          // leave a whole read buffer's worth of memory queued per byte.
          emit(Event::Data, c.id, c.address, std::string(read_buffer.data(), static_cast<size_t>(n)));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          lost = true;
        }
      } else if ((re & (POLLERR | POLLNVAL)) || ((re & POLLHUP) && may_read)) {
        lost = true;
      }
      if (!lost && (re & POLLOUT) && !c.out.empty()) {
        // A partial send leaves the unsent tail in out; MSG_NOSIGNAL turns a write to a closed
        // peer into an error instead of SIGPIPE.
        ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n > 0)
          c.out.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
          lost = true;
      }
      if (lost) {
        emit(Event::Lost, c.id, c.address);
        // drop frees the slot; the owner removes the connection from live_ when Pump sees the Lost
        // event.
        drop(k);
      }
    }
  }
  // On quit every socket is closed without Lost events.
  for (Conn& c : conns) close(c.fd);
}

}  // namespace

TCPInterface::TCPInterface() : shared_(std::make_shared<Shared>()) {}

// Stop comes first so the worker is gone before plug-ins are told the interface is going away.
TCPInterface::~TCPInterface() {
  Stop();
  for (PluginInterface2* p : plugins_) {
    if (auto* user = dynamic_cast<TCPPlugin*>(p)) user->SetTCPInterface(nullptr);
    p->OnDetach();
  }
}

bool TCPInterface::Start(unsigned short port, unsigned short maxIncomingConnections, unsigned short maxConnections,
                         int threadPriority, unsigned short socketFamily, const char* bindAddress) {
  // Refuses a second start, any family other than IPv4, or a failed eventfd; threadPriority is not
  // used.
  if (worker_.joinable() || socketFamily != AF_INET || shared_->wake_fd < 0) return false;
  shared_->max_incoming = maxIncomingConnections;
  // Start(p, 8, 0) allows 8 connections in all; Start(p, 0, 4) does not listen and allows 4
  // outgoing.
  shared_->max_connections = maxConnections ? maxConnections : maxIncomingConnections;
  if (maxIncomingConnections > 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bindAddress && *bindAddress && inet_pton(AF_INET, bindAddress, &a.sin_addr) != 1) return false;
    int fd = open_socket();
    int yes = 1;
    // SO_REUSEADDR lets a restart bind a port whose old connections are still closing.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
      if (fd >= 0) close(fd);
      return false;
    }
    socklen_t len = sizeof a;
    // Learns the real port when port 0 asked for any free one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    shared_->listen_fd = fd;
    shared_->listen_port = ntohs(a.sin_port);
  }
  shared_->started = true;
  // The worker holds its own reference to the shared state.
  worker_ = std::thread(run_worker, shared_);
  return true;
}

// Order: set quit, wake, join, and only then close the listener, which the worker polled.
void TCPInterface::Stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->quit = true;
  }
  shared_->Wake();
  worker_.join();
  if (shared_->listen_fd >= 0) close(shared_->listen_fd);
  {
    // Connections adopted from blocking connects that the worker never took over.
    std::lock_guard<std::mutex> lock(shared_->m);
    for (Command& c : shared_->commands)
      if (c.kind == Command::Adopt) close(c.fd);
  }
  // The fresh state starts with zero counters and no queued commands or events, and GetListenPort
  // gives 0 again; only the connect timeout carries over.
  unsigned timeout = shared_->connect_timeout_ms;
  // Resolver threads still running hold the old state and see `quit`.
  shared_ = std::make_shared<Shared>();
  shared_->connect_timeout_ms = timeout;
  // Packets already returned by Receive stay with the caller.
  for (Packet* p : packets_) DeallocatePacket(p);
  packets_.clear();
  completed_.clear();
  failed_.clear();
  incoming_.clear();
  lost_.clear();
  live_.clear();
}

bool TCPInterface::IsStarted() const { return worker_.joinable(); }

unsigned short TCPInterface::GetListenPort() const { return shared_->listen_port; }

// Read when an attempt starts, so it affects attempts started after this call.
void TCPInterface::SetConnectTimeoutMs(unsigned ms) {
  std::lock_guard<std::mutex> lock(shared_->m);
  shared_->connect_timeout_ms = ms;
}

SystemAddress TCPInterface::Connect(const char* host, unsigned short remotePort, bool block,
                                    unsigned short socketFamily, const char* bindAddress) {
  if (!worker_.joinable() || socketFamily != AF_INET) return UNASSIGNED_SYSTEM_ADDRESS;
  Command cmd{};
  cmd.kind = Command::Connect;
  if (bindAddress && *bindAddress) {
    if (!parse_ipv4(bindAddress, 0, &cmd.bind_address)) return UNASSIGNED_SYSTEM_ADDRESS;
    cmd.bind = true;
  }
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    // The slot is reserved under the lock before any network work, so concurrent limits hold.
    if (shared_->active >= static_cast<int>(shared_->max_connections)) {
      if (!block) {
        // Reported like any failed attempt, so a caller waiting for the outcome hears of it.
        Command failed{};
        // Queues a failure with a fresh id and takes a slot that the worker gives back when it
        // handles the command, so active ends unchanged; a name gives an unknown address.
        failed.kind = Command::ConnectFailed;
        failed.id = shared_->next_id++;
        failed.known = parse_ipv4(host, remotePort, &failed.address);
        shared_->commands.push_back(failed);
        ++shared_->active;
        shared_->Wake();
      }
      return UNASSIGNED_SYSTEM_ADDRESS;
    }
    ++shared_->active;
    id = cmd.id = shared_->next_id++;
  }

  // Everything here runs on the caller's thread: the lookup, then connect waiting up to the
  // connect timeout.
  if (block) {
    sockaddr_in a{};
    int fd = -1;
    bool ok = resolve_ipv4(host, remotePort, &a) && (fd = open_socket()) >= 0 &&
              (!cmd.bind || bind(fd, reinterpret_cast<sockaddr*>(&cmd.bind_address), sizeof cmd.bind_address) == 0);
    if (ok && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ok = errno == EINPROGRESS;
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      // poll returns 1 for both a finished and a failed connect, and 0 on time-out; SO_ERROR
      // decides between the first two.
      ok = ok && poll(&p, 1, static_cast<int>(shared_->connect_timeout_ms)) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    std::lock_guard<std::mutex> lock(shared_->m);
    if (!ok) {
      if (fd >= 0) close(fd);
      // Gives back the slot reserved above.
      --shared_->active;
      return UNASSIGNED_SYSTEM_ADDRESS;
    }
    // The socket is handed to the worker, and live_ is filled now so a Send right after this call
    // reaches it; no Completed notice follows.
    cmd.kind = Command::Adopt;
    cmd.fd = fd;
    cmd.address = a;
    shared_->commands.push_back(cmd);
    shared_->Wake();
    SystemAddress out = to_system_address(a);
    live_[key_of(out)] = id;
    return out;
  }

  // Returns the address before the connection completes; live_ is filled only when Pump sees
  // Completed, so a Send before then is dropped.
  if (parse_ipv4(host, remotePort, &cmd.address)) {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->commands.push_back(cmd);
    shared_->Wake();
    return to_system_address(cmd.address);
  }
  // A name: resolved on a thread of its own, which may outlive Stop (it holds the old state).
  std::string name = host ? host : "";
  std::shared_ptr<Shared> s = shared_;
  // The thread holds the state it was started with; after Stop that state has quit set, and the
  // result is discarded.
  std::thread([s, name, remotePort, cmd]() mutable {
    sockaddr_in a{};
    bool ok = resolve_ipv4(name.c_str(), remotePort, &a);
    std::lock_guard<std::mutex> lock(s->m);
    if (s->quit) return;
    // A failed lookup becomes ConnectFailed with known false, reported as a failure from
    // UNASSIGNED_SYSTEM_ADDRESS.
    cmd.kind = ok ? Command::Connect : Command::ConnectFailed;
    cmd.address = a;
    cmd.known = ok;
    s->commands.push_back(cmd);
    s->Wake();
  }).detach();
  return UNASSIGNED_SYSTEM_ADDRESS;
}

// Queues one copy of the bytes per matching live connection; an address not in live_ queues
// nothing.
void TCPInterface::Send(const char* data, unsigned int length, const SystemAddress& systemAddress, bool broadcast) {
  if (!worker_.joinable() || !data || length == 0) return;
  std::lock_guard<std::mutex> lock(shared_->m);
  for (const auto& [key, id] : live_) {
    if (!broadcast && key != key_of(systemAddress)) continue;
    Command cmd{};
    cmd.kind = Command::Send;
    cmd.id = id;
    cmd.bytes.assign(data, length);
    shared_->commands.push_back(std::move(cmd));
  }
  shared_->Wake();
}

// Removing the entry from live_ first makes Pump skip any Data or Lost events for this id still
// queued.
void TCPInterface::CloseConnection(SystemAddress systemAddress) {
  auto it = live_.find(key_of(systemAddress));
  if (it == live_.end()) return;
  Command cmd{};
  cmd.kind = Command::Close;
  cmd.id = it->second;
  live_.erase(it);
  std::lock_guard<std::mutex> lock(shared_->m);
  // The slot is free at once, so a connection opened right after this call is not refused.
  --shared_->active;
  shared_->commands.push_back(std::move(cmd));
  shared_->Wake();
}

// Caps a queue at 256 entries: the 257th push drops the oldest.
void TCPInterface::PushNotice(std::deque<SystemAddress>& q, const SystemAddress& a) {
  q.push_back(a);
  if (q.size() > kMaxNotices) q.pop_front();
}

// Pumps first, so the notice reflects events up to this call.
SystemAddress TCPInterface::PopNotice(std::deque<SystemAddress>& q) {
  Pump();
  if (q.empty()) return UNASSIGNED_SYSTEM_ADDRESS;
  SystemAddress a = q.front();
  q.pop_front();
  return a;
}

// Resetting queued_bytes is what lets the worker read again after it paused at 16 MiB.
void TCPInterface::Pump() {
  std::deque<Event> events;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    events.swap(shared_->events);
    shared_->queued_bytes = 0;
  }
  for (Event& e : events) {
    const std::string key = key_of(e.address);
    switch (e.kind) {
      case Event::Completed:
      case Event::Incoming:
        // A new connection with the same address text replaces the old id, so the old connection's
        // later events are skipped.
        live_[key] = e.id;
        for (PluginInterface2* p : plugins_) p->OnNewConnection(e.address, UNASSIGNED_RAKNET_GUID, e.kind == Event::Incoming);
        PushNotice(e.kind == Event::Completed ? completed_ : incoming_, e.address);
        break;
      case Event::Failed: {
        // Lives on the stack: a plug-in's pointer to it is valid only during the call.
        Packet notice;
        notice.systemAddress = e.address;
        for (PluginInterface2* p : plugins_) p->OnFailedConnectionAttempt(&notice, TCP_CONNECTION_ATTEMPT_FAILED);
        PushNotice(failed_, e.address);
        break;
      }
      case Event::Lost: {
        auto it = live_.find(key);
        if (it == live_.end() || it->second != e.id) break;  // closed by the owner meanwhile
        live_.erase(it);
        for (PluginInterface2* p : plugins_) p->OnClosedConnection(e.address, UNASSIGNED_RAKNET_GUID, LCR_CONNECTION_LOST);
        PushNotice(lost_, e.address);
        break;
      }
      case Event::Data: {
        auto it = live_.find(key);
        // Data for a connection that was closed or replaced is dropped.
        if (it == live_.end() || it->second != e.id) break;
        Packet* packet = new Packet();
        packet->systemAddress = e.address;
        packet->length = static_cast<unsigned>(e.bytes.size());
        packet->bitSize = packet->length * 8;
        packet->data = new unsigned char[e.bytes.size()];
        std::memcpy(packet->data, e.bytes.data(), e.bytes.size());
        bool keep = true;
        for (PluginInterface2* p : plugins_) {
          PluginReceiveResult r = p->OnReceive(packet);
          // RR_STOP_PROCESSING_AND_DEALLOCATE frees the packet here; RR_STOP_PROCESSING leaves it
          // with the plug-in and does not queue it.
          if (r == RR_STOP_PROCESSING_AND_DEALLOCATE) {
            DeallocatePacket(packet);
            keep = false;
            break;
          }
          if (r == RR_STOP_PROCESSING) {
            keep = false;
            break;
          }
        }
        if (keep) packets_.push_back(packet);
        break;
      }
    }
  }
}

// Plug-ins get Update on every call; one queued packet is returned per call, to be freed with
// DeallocatePacket.
Packet* TCPInterface::Receive() {
  for (PluginInterface2* p : plugins_) p->Update();
  Pump();
  if (packets_.empty()) return nullptr;
  Packet* p = packets_.front();
  packets_.pop_front();
  return p;
}

void TCPInterface::DeallocatePacket(Packet* packet) {
  if (!packet) return;
  // Matches the new[] and new in Pump.
  delete[] packet->data;
  delete packet;
}

// Each call pops one notice after pumping, and a pump fills every notice queue and the packet
// queue.
SystemAddress TCPInterface::HasCompletedConnectionAttempt() { return PopNotice(completed_); }
SystemAddress TCPInterface::HasFailedConnectionAttempt() { return PopNotice(failed_); }
SystemAddress TCPInterface::HasNewIncomingConnection() { return PopNotice(incoming_); }
SystemAddress TCPInterface::HasLostConnection() { return PopNotice(lost_); }

void TCPInterface::AttachPlugin(PluginInterface2* plugin) {
  // A plug-in already attached is not added twice.
  if (!plugin || std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end()) return;
  plugins_.push_back(plugin);
  if (auto* user = dynamic_cast<TCPPlugin*>(plugin)) user->SetTCPInterface(this);
  plugin->OnAttach();
}

// A plug-in not attached is left alone, and OnDetach is not called.
void TCPInterface::DetachPlugin(PluginInterface2* plugin) {
  auto it = std::find(plugins_.begin(), plugins_.end(), plugin);
  if (it == plugins_.end()) return;
  plugins_.erase(it);
  if (auto* user = dynamic_cast<TCPPlugin*>(plugin)) user->SetTCPInterface(nullptr);
  plugin->OnDetach();
}

}  // namespace RakNet
