// HTTPConnection2 against servers on 127.0.0.1: answers in request order, unreachable and misbehaving servers.
#include <gtest/gtest.h>

#include <httplib.h>

#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "net_wait.h"
#include "net/rak_string.h"

using RakNet::RakString;
using net_test::HttpClient;

namespace {

// Chunks of "1\r\nx\r\n" that, with the head and the last chunk, come just under the answer limit.
constexpr size_t kOneByteChunks = (RakNet::kMaxHttpResponseBytes - 64) / 6;

// cpp-httplib on a free port of 127.0.0.1.
class LocalHttpServer {
 public:
  LocalHttpServer() {
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Slower than the requests queued after it: their answers must still come later.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      res.set_content("first", "text/plain");
    });
    server_.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("second", "text/plain"); });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Host") + " " + req.body, "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    net_test::wait_until([this] { return server_.is_running(); });
  }
  ~LocalHttpServer() {
    server_.stop();
    thread_.join();
  }
  unsigned short port() const { return static_cast<unsigned short>(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

std::string uri(unsigned short port, const char* path) { return "127.0.0.1:" + std::to_string(port) + path; }

}  // namespace

TEST(HttpConnection, AnswersComeInRequestOrderAndUnreachableGetsNone) {
  LocalHttpServer server;
  net_test::RefusingPort refusing;
  HttpClient client;
  const unsigned short port = server.port();

  ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(port, "/slow").c_str()), "127.0.0.1", port));
  ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(refusing.port(), "/lost").c_str()),
                                            "127.0.0.1", refusing.port()));
  ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(port, "/fast").c_str()), "localhost", port));
  ASSERT_TRUE(client.http().TransmitRequest(
      RakString::FormatForPOST(uri(port, "/echo").c_str(), "application/json; charset=UTF-8", "{\"a\": 1}"),
      "127.0.0.1", port));
  ASSERT_TRUE(client.settle());

  ASSERT_EQ(client.answers.size(), 3u);
  EXPECT_EQ(client.answers[0].body, "first");
  EXPECT_EQ(client.answers[1].body, "second");
  EXPECT_EQ(client.answers[1].host, "localhost");
  EXPECT_EQ(client.answers[2].body, "127.0.0.1:" + std::to_string(port) + " {\"a\": 1}");
  for (const auto& a : client.answers) {
    EXPECT_EQ(a.response.compare(0, 15, "HTTP/1.1 200 OK"), 0);
    EXPECT_EQ(a.response.substr(a.content_offset - 4, 4), "\r\n\r\n");
  }
  EXPECT_EQ(client.answers[0].sent, RakString::FormatForGET(uri(port, "/slow").c_str()).C_String());

  // Plain HTTP over IPv4 only.
  EXPECT_FALSE(client.http().TransmitRequest("GET / HTTP/1.1\r\n\r\n", "127.0.0.1", port, true));
  EXPECT_FALSE(client.http().TransmitRequest("GET / HTTP/1.1\r\n\r\n", "127.0.0.1", port, false, 6));
}

namespace {

// A server that answers each path with a fixed misbehaviour.
class ScriptedServer {
 public:
  ScriptedServer() {
    listen_fd_ = net_test::bind_loopback(&port_);
    listen(listen_fd_, 8);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    close(listen_fd_);
    thread_.join();
  }
  unsigned short port() const { return port_; }
  int served() const { return served_; }

 private:
  static void send_text(int fd, const std::string& s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
  // Waits until the client closes its side (or the test ends).
  void wait_for_close(int fd) {
    char buf[256];
    while (!stop_) {
      timeval tv{0, 50000};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    }
  }
  // As much answer as the client takes, all of it 1-byte chunks, paced so that the client
  // reads it a few segments at a time (a client that re-reads all it holds on every read
  // then does thousands of passes over megabytes).
  void send_one_byte_chunks(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string raw = head;
    for (size_t i = 0; i < kOneByteChunks; ++i) raw += "1\r\nx\r\n";
    raw += "0\r\n\r\n";
    for (size_t at = 0; at < raw.size() && !stop_; at += 1448) {
      size_t n = std::min<size_t>(1448, raw.size() - at);
      if (send(fd, raw.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return;
      if ((at / 1448) % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void run() {
    while (!stop_) {
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      ++served_;
      if (request.find("GET /keep ") == 0) {
        send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nkept");
        wait_for_close(fd);  // a kept-alive connection: the client must not wait for it to end
      } else if (request.find("GET /until-close ") == 0) {
        send_text(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of ");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send_text(fd, "this");
      } else if (request.find("GET /truncated ") == 0) {
        send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"GET\": [");
      } else if (request.find("GET /silent ") == 0) {
        wait_for_close(fd);
      } else if (request.find("GET /one-byte-chunks ") == 0) {
        send_one_byte_chunks(fd);
        wait_for_close(fd);
      } else if (request.find("GET /endless ") == 0) {
        // Neither a length nor chunks, and never closed: sends until the client closes.
        send_text(fd, "HTTP/1.1 200 OK\r\n\r\n");
        const std::string piece(64 * 1024, 'x');
        while (!stop_ && send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
        }
      } else if (request.find("GET /garbage ") == 0) {
        send_text(fd, "\x01\x02 not http at all\r\n\r\n");
        wait_for_close(fd);
      }
      close(fd);
    }
  }

  int listen_fd_;
  unsigned short port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

}  // namespace

TEST(HttpConnection, MisbehavingServersGiveNoAnswerAndNeverHoldUpTheQueue) {
  ScriptedServer server;
  HttpClient client;
  client.http().SetResponseTimeoutMs(500);
  const unsigned short port = server.port();
  for (const char* path : {"/silent", "/keep", "/truncated", "/garbage", "/until-close", "/keep"})
    ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(port, path).c_str()), "127.0.0.1", port));
  ASSERT_TRUE(client.settle());

  ASSERT_EQ(client.answers.size(), 3u);
  EXPECT_EQ(client.answers[0].body, "kept");
  EXPECT_EQ(client.answers[1].body, "all of this");
  EXPECT_EQ(client.answers[2].body, "kept");
  EXPECT_EQ(server.served(), 6);
}

// A server whose answer has no end sends past the answer limit and never closes: the client
// drops it at the limit, long before its answer time-out, and answers the next request.
TEST(HttpConnection, AnEndlessAnswerIsDroppedAtTheLimit) {
  ScriptedServer server;
  HttpClient client;
  client.http().SetResponseTimeoutMs(600000);
  const unsigned short port = server.port();
  for (const char* path : {"/endless", "/keep"})
    ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(port, path).c_str()), "127.0.0.1", port));
  ASSERT_TRUE(client.settle());
  ASSERT_EQ(client.answers.size(), 1u);
  EXPECT_EQ(client.answers[0].body, "kept");
}

// A hostile rooms server answers with 8 MB of 1-byte chunks: the client decodes it within the
// game's 30 s answer limit instead of re-reading everything it holds on every read.
TEST(HttpConnection, EightMegabytesOfOneByteChunksAnsweredWithinTheLimit) {
  ScriptedServer server;
  HttpClient client;
  client.http().SetResponseTimeoutMs(30000);
  const unsigned short port = server.port();
  ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(port, "/one-byte-chunks").c_str()), "127.0.0.1", port));
  ASSERT_TRUE(net_test::wait_until(
      [&] {
        client.pump();
        return !client.http().IsBusy();
      },
      60000));
  ASSERT_EQ(client.answers.size(), 1u);
  EXPECT_EQ(client.answers[0].body, std::string(kOneByteChunks, 'x'));
}

namespace {

// A server on a port of 127.0.0.1 that refuses connections until it starts (the port is bound
// from the first, so nothing else takes it); once started it answers one request. The rooms
// server coming back after a restart.
class LateServer {
 public:
  LateServer() : fd_(net_test::bind_loopback(&port_)) {}
  ~LateServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  unsigned short port() const { return port_; }
  bool start() {
    if (listen(fd_, 8) != 0) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }

 private:
  void serve() {
    int fd = accept(fd_, nullptr, nullptr);
    if (fd < 0) return;
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nback";
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(fd);
  }

  unsigned short port_ = 0;  // before fd_: the constructor fills it while binding
  int fd_;
  std::thread thread_;
};

}  // namespace

// A request refused because the server is not up yet leaves the client as it was: once the
// server listens on that same port, the next request is answered within the answer limit,
// whether the host is given as an address or as a name (resolved apart, see TCPInterface).
TEST(HttpConnection, ARequestRefusedBeforeTheServerStartsDoesNotHoldUpTheNextOne) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    LateServer server;
    const unsigned short port = server.port();
    HttpClient client;
    client.http().SetResponseTimeoutMs(2000);
    ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(port, "/early").c_str()), host, port));
    ASSERT_TRUE(client.settle());
    EXPECT_TRUE(client.answers.empty());

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(client.http().TransmitRequest(RakString::FormatForGET(uri(port, "/late").c_str()), host, port));
    // Within the answer limit, or the request was given up rather than answered.
    ASSERT_TRUE(net_test::wait_until([&] {
      client.pump();
      return !client.answers.empty() || !client.http().IsBusy();
    }));
    ASSERT_EQ(client.answers.size(), 1u);
    EXPECT_EQ(client.answers[0].body, "back");
  }
}
