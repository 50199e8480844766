// A room list request that fails while the rooms server's facilitator stays up: the player is
// told why and gets the online menu as after an empty list, and listing again works. Each case
// runs in a network namespace of its own, where the fixed ports 80 and 61111 are free.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto WAIT = std::chrono::seconds(30);  // a deadline for slow machines, not a timing

bool enter_private_network(std::string* why) {
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    return false;
  }
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
  if (s >= 0) close(s);
  if (!up) *why = "cannot bring lo up";
  return up;
}

// A child program; its stdout is read line by line until a wanted text shows.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  // Reads until a line holding `text` comes; true when it came in time.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    for (;;) {
      size_t end;
      while ((end = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        seen_ += line + "\n";
        if (line.find(text) != std::string::npos) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd in{out_, POLLIN, 0};
      if (poll(&in, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_, seen_;
};

// Answers every request on 127.0.0.1:80 with the same text and closes.
class FixedHttpAnswer {
 public:
  explicit FixedHttpAnswer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 8) == 0;
    if (ok_) server_ = std::thread([this] { serve(); });
  }
  ~FixedHttpAnswer() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    close(listener_);
  }
  bool ok() const { return ok_; }
  int answered() const { return answered_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd in{listener_, POLLIN, 0};
      if (poll(&in, 1, 50) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[2048];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd c{client, POLLIN, 0};
        if (poll(&c, 1, 2000) <= 0) break;
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      if (write(client, answer_.data(), answer_.size()) >= 0) ++answered_;
      close(client);
    }
  }

  std::string answer_;
  int listener_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread server_;
};

std::string http_answer(const std::string& status_line, const std::string& body) {
  return status_line + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(RoomListFailure, ThePlayerIsToldWhyAndGetsTheOnlineMenuAndCanListAgain) {
  const struct {
    const char* what;
    const char* answer;  // null: nothing listens on port 80
    const char* why;
  } cases[] = {
      {"no HTTP side at all", nullptr, "the server did not answer"},
      {"a refusal with a reason", "HTTP/1.1 503 Service Unavailable|{\"error\": \"restarting\"}",
       "restarting (answer 503)"},
      {"a refusal without one", "HTTP/1.1 500 Internal Server Error|", "answer 500"},
      {"an answer that is no list", "HTTP/1.1 200 OK|<html>busy</html>", "the answer is not a room list"},
  };
  for (const auto& c : cases) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each case in a child with a namespace of its own: the ports are free again.
      std::string why;
      if (!enter_private_network(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        _exit(77);
      }
      int status = 0;
      {
        std::unique_ptr<FixedHttpAnswer> http;
        if (c.answer) {
          const std::string text = c.answer;
          const size_t bar = text.find('|');
          http = std::make_unique<FixedHttpAnswer>(http_answer(text.substr(0, bar), text.substr(bar + 1)));
          if (!http->ok()) _exit(3);
        }
        // The facilitator is up; its HTTP side is elsewhere, as while it restarts.
        Child server({ROOMS_SERVER, "--http-port", "8081"});
        Child player({SESSION_DRIVER, "--name", "Fay", "--join", "Nobody", "--host", "127.0.0.1"});
        const std::string told = std::string("text: The room list could not be downloaded: ") + c.why + ".";
        if (!player.wait_for(told)) status = 4;
        else if (!player.wait_for("request online_menu")) status = 5;
        // The driver lists again from the menu; that fails the same way and the menu opens again.
        else if (!player.wait_for(told)) status = 6;
        else if (!player.wait_for("request online_menu")) status = 7;
        if (status) std::fprintf(stderr, "%s\n", player.seen().c_str());
      }  // the programs end before this child does
      _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
  }
}

}  // namespace
