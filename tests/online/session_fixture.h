// What the online network tests share: a private network namespace, session drivers and the
// rooms server as child programs whose output lines are collected, and the fixture that
// starts the rooms server.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "delayed_link.h"
#include "net/rak_types.h"

namespace {

constexpr auto WAIT = std::chrono::seconds(90);  // a deadline for slow machines, not a timing

// Brings up a new network namespace for this process and its children.
bool enter_private_network(std::string* why) { return DelayedLink::EnterPrivateNetwork(why); }

// A child program whose stdout lines are collected and whose stdin takes commands. With a
// namespace descriptor it runs in that network namespace (a line's far side).
class Child {
 public:
  explicit Child(std::vector<std::string> argv, int network_namespace = -1) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (network_namespace >= 0 && setns(network_namespace, CLONE_NEWNET) != 0) _exit(126);
      dup2(out[1], 1);
      dup2(in[0], 0);
      close(out[0]);
      close(in[1]);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    stdin_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read_lines(fd); });
  }
  ~Child() {
    kill_now();
    if (stdin_ >= 0) close(stdin_);
    if (reader_.joinable()) reader_.join();
  }

  // Waits for a line holding `text`, seen after line `from`; returns its index or -1.
  int wait_for(const std::string& text, size_t from = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    int found = -1;
    changed_.wait_for(lock, WAIT, [&] {
      for (size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].find(text) != std::string::npos) return found = static_cast<int>(i), true;
      return done_;
    });
    return found;
  }
  // Whether a line holding `text` came after line `from`, without waiting.
  bool seen(const std::string& text, size_t from = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = from; i < lines_.size(); ++i)
      if (lines_[i].find(text) != std::string::npos) return true;
    return false;
  }
  // The first line holding `text` at or after line `from`, without waiting; -1 if none yet.
  int find(const std::string& text, size_t from = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = from; i < lines_.size(); ++i)
      if (lines_[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  std::string line(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < lines_.size() ? lines_[i] : std::string();
  }
  size_t line_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
  }
  std::string all_lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }
  void send(const std::string& command) {
    std::string line = command + "\n";
    if (write(stdin_, line.data(), line.size()) < 0) return;
  }
  void kill_now() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  void read_lines(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      size_t end;
      std::lock_guard<std::mutex> lock(mutex_);
      while ((end = pending.find('\n')) != std::string::npos) {
        lines_.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
      changed_.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool done_ = false;
};

// A session driver; `extra` may name another rooms server host ("--host", say the near side
// of a line), and `network_namespace` runs it in another network namespace.
std::unique_ptr<Child> driver(const std::string& name, const std::string& mode, const std::string& room,
                              int join_attempts = 1, const std::vector<std::string>& extra = {},
                              int network_namespace = -1) {
  std::vector<std::string> argv{SESSION_DRIVER, "--name", name, mode, room, "--host", "localhost", "--timeout-ms",
                                "3000", "--attempts", std::to_string(join_attempts)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return std::make_unique<Child>(argv, network_namespace);
}

class SessionNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!enter_private_network(&why)) GTEST_SKIP() << "needs a private network namespace (root): " << why;
    server_ = std::make_unique<Child>(std::vector<std::string>{ROOMS_SERVER});
  }

  // A creates "Bob", B joins it; both reach the lobby and then the game.
  void meet_and_play() {
    creator_ = driver("Ann", "--create", "Bob");
    ASSERT_GE(creator_->wait_for("phase 6"), 0) << creator_->all_lines();
    joiner_ = driver("Cid", "--join", "Bob", 2);  // a second join when its game is over
    ASSERT_GE(joiner_->wait_for("phase 3"), 0) << joiner_->all_lines();
    ASSERT_GE(joiner_->wait_for("phase 7"), 0) << joiner_->all_lines();
    ASSERT_GE(creator_->wait_for("phase 7"), 0) << creator_->all_lines();
    ASSERT_GE(creator_->wait_for("request play_menu"), 0) << creator_->all_lines();
    ASSERT_GE(creator_->wait_for("phase 8"), 0) << creator_->all_lines();
    ASSERT_GE(joiner_->wait_for("phase 8"), 0) << joiner_->all_lines();
  }

  std::unique_ptr<Child> server_, creator_, joiner_;
};

// The game's own port, from its "Started on ADDRESS|PORT" line.
inline unsigned short started_port(Child& game) {
  int line = game.wait_for("text: Started on ");
  if (line < 0) return 0;
  std::string all = game.all_lines();
  size_t at = 0;
  for (int i = 0; i < line; ++i) at = all.find('\n', at) + 1;
  std::string text = all.substr(at, all.find('\n', at) - at);
  return static_cast<unsigned short>(std::stoi(text.substr(text.rfind('|') + 1)));
}

// The game's GUID, from its "Our guid is GUID" line.
inline RakNet::RakNetGUID guid_of(Child& game) {
  const std::string prefix = "text: Our guid is ";
  int line = game.wait_for(prefix);
  if (line < 0) return RakNet::UNASSIGNED_RAKNET_GUID;
  std::string all = game.all_lines();
  size_t at = 0;
  for (int i = 0; i < line; ++i) at = all.find('\n', at) + 1;
  std::string text = all.substr(at + prefix.size(), all.find('\n', at) - at - prefix.size());
  return RakNet::RakNetGUID(std::stoull(text));
}

// The game's "state" line, asked for now.
inline std::string state_of(Child& game) {
  size_t from = game.line_count();
  game.send("state");
  int line = game.wait_for("state: ", from);
  if (line < 0) return "";
  std::string all = game.all_lines();
  size_t at = 0;
  for (int i = 0; i < line; ++i) at = all.find('\n', at) + 1;
  return all.substr(at, all.find('\n', at) - at);
}

// A rooms server's HTTP side on port 80 that lists what it is told and refuses every post, as
// one does for a game whose system it does not know (after a restart, say). The facilitator
// is the real server's, on its own UDP port.
class RefusingRoomsHttp {
 public:
  explicit RefusingRoomsHttp(std::string list) : list_(std::move(list)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 16) == 0;
    if (ok_) thread_ = std::thread([this] { serve(); });
  }
  ~RefusingRoomsHttp() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  bool ok() const { return ok_; }
  int lists() const { return lists_; }
  int own_posts() const { return own_posts_; }
  int placeholder_posts() const { return placeholder_posts_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      answer(client, read_request(client));
      close(client);
    }
  }
  // Headers, then as many body bytes as they announce.
  static std::string read_request(int client) {
    std::string request;
    char buffer[4096];
    for (;;) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, 2000) <= 0) break;
      ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
      size_t end = request.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      size_t length_at = request.find("Content-Length: ");
      size_t length = length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
      if (request.size() >= end + 4 + length) break;
    }
    return request;
  }
  void answer(int client, const std::string& request) {
    std::string status = "200 OK", body = "{}";
    if (request.rfind("GET ", 0) == 0) {
      ++lists_;
      body = list_;
    } else if (request.find("/testServer/post.php") != std::string::npos) {
      ++(request.find("zibs->zibs") != std::string::npos ? placeholder_posts_ : own_posts_);
      status = "403 Forbidden";
      body = R"({"error": "guid is not connected to the facilitator"})";
    }
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (write(client, reply.data(), reply.size()) < 0) return;
  }

  std::string list_;
  int listener_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> lists_{0}, own_posts_{0}, placeholder_posts_{0};
  std::thread thread_;
};

}  // namespace
