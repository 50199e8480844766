// A room list request that fails while the rooms server's facilitator stays up: the player is
// told why and gets the online menu as after an empty list, and listing again works. Each case
// runs in a network namespace of its own, where the fixed ports 80 and 61111 are free.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "session_fixture.h"

namespace {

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
        // The driver lists again from the menu; that fails the same way and the menu opens again.
        const std::string steps[] = {told, "request online_menu", told, "request online_menu"};
        int at = -1;
        for (int i = 0; i < 4 && status == 0; ++i)
          if ((at = player.wait_for(steps[i], static_cast<size_t>(at + 1))) < 0) status = 4 + i;
        if (status) std::fprintf(stderr, "%s\n", player.all_lines().c_str());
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
