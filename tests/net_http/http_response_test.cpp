// When a received HTTP response is complete, and what text and body offset it yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "net/http_connection2.h"

using RakNet::ExamineHttpResponse;
using RakNet::HttpResponseProgress;

namespace {

struct FramingCase {
  const char* name;
  std::string received;
  bool closed;
  HttpResponseProgress::Status status;
  std::string body;  // expected body when Complete
};

// Each case whole, then with its bytes arriving one at a time: both must give the same answer.
void check_cases(const std::vector<FramingCase>& cases) {
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponseProgress p = ExamineHttpResponse(c.received, c.closed);
    EXPECT_EQ(p.status, c.status);
    if (p.status == HttpResponseProgress::Complete) {
      ASSERT_LE(p.content_offset, p.text.size());
      EXPECT_EQ(p.text.substr(p.content_offset), c.body);
      EXPECT_EQ(p.text.compare(0, 9, "HTTP/1.1 ") == 0 || p.text.compare(0, 9, "HTTP/1.0 ") == 0, true);
    }
    RakNet::HttpResponseParser parser;
    for (char byte : c.received) parser.Feed(&byte, 1);
    if (c.closed) parser.Close();
    EXPECT_EQ(parser.status(), c.status);
    if (parser.status() == HttpResponseProgress::Complete) {
      EXPECT_EQ(parser.text(), p.text);
      EXPECT_EQ(parser.content_offset(), p.content_offset);
    }
  }
}

}  // namespace

TEST(HttpResponseFraming, CompletionRules) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
  check_cases({
      {"length reached, connection kept alive", head + "hello", false, HttpResponseProgress::Complete, "hello"},
      {"bytes past the length are not body", head + "helloEXTRA", false, HttpResponseProgress::Complete, "hello"},
      {"short of the length", head + "hel", false, HttpResponseProgress::Incomplete, ""},
      {"closed short of the length", head + "hel", true, HttpResponseProgress::Broken, ""},
      {"head not finished", "HTTP/1.1 200 OK\r\nContent-Len", false, HttpResponseProgress::Incomplete, ""},
      {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Len", true, HttpResponseProgress::Broken, ""},
      {"no length: open", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"GET\"", false,
       HttpResponseProgress::Incomplete, ""},
      {"no length: ends at close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"GET\": []}", true,
       HttpResponseProgress::Complete, "{\"GET\": []}"},
      {"header names ignore case", "HTTP/1.0 404 Not Found\r\ncontent-length:  2 \r\n\r\nno", false,
       HttpResponseProgress::Complete, "no"},
      {"no body expected", "HTTP/1.1 204 No Content\r\n\r\n", false, HttpResponseProgress::Complete, ""},
      {"interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\n" + head + "hello", false,
       HttpResponseProgress::Complete, "hello"},
      {"chunked body decoded", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"GE\r\nA;x=1\r\nT\": [] }  \r\n0\r\n\r\n",
       false, HttpResponseProgress::Complete, "{\"GET\": [] }  "},
      {"chunked waits for the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"GE\r\n", false,
       HttpResponseProgress::Incomplete, ""},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       HttpResponseProgress::Broken, ""},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, HttpResponseProgress::Broken, ""},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, HttpResponseProgress::Broken, ""},
      {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false,
       HttpResponseProgress::Broken, ""},
      {"length beyond the limit", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", false,
       HttpResponseProgress::Broken, ""},
  });
}

// Answers whose end a hostile server could make two readers see in two places: each is
// refused, while the plain forms beside them are still read.
TEST(HttpResponseFraming, AmbiguousFramingIsRefused) {
  const auto broken = HttpResponseProgress::Broken;
  const auto complete = HttpResponseProgress::Complete;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunks = "\r\n\r\n5\r\nhello\r\n0\r\n\r\n";  // ends the last header line and the head
  check_cases({
      // Transfer-Encoding: exactly one, exactly "chunked", never beside a length.
      {"chunked, any case, blanks around", ok + "Transfer-Encoding:  ChunKed \t" + chunks, false, complete, "hello"},
      {"Transfer-Encoding twice", ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked" + chunks, false,
       broken, ""},
      {"Transfer-Encoding twice, the first another coding", ok + "Transfer-Encoding: gzip\r\ntransfer-encoding: chunked" + chunks,
       false, broken, ""},
      {"a list of codings", ok + "Transfer-Encoding: gzip, chunked" + chunks, false, broken, ""},
      {"chunked listed twice", ok + "Transfer-Encoding: chunked, chunked" + chunks, false, broken, ""},
      {"identity", ok + "Transfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello", false, broken, ""},
      {"a word holding chunked", ok + "Transfer-Encoding: xchunked" + chunks, false, broken, ""},
      {"no value", ok + "Transfer-Encoding:\r\nContent-Length: 5\r\n\r\nhello", false, broken, ""},
      {"length, then chunks", ok + "Content-Length: 5\r\nTransfer-Encoding: chunked" + chunks, false, broken, ""},
      {"chunks, then length", ok + "Transfer-Encoding: chunked\r\nContent-Length: 5" + chunks, false, broken, ""},
      {"chunks beside a zero length", ok + "Transfer-Encoding: chunked\r\nContent-Length: 0" + chunks, false, broken, ""},
      {"chunks in HTTP/1.0", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked" + chunks, false, broken, ""},
      {"the same length twice", ok + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", false, complete, "hello"},
      // A framing field whose name is not exactly its own.
      {"blank before the colon", ok + "Content-Length : 5\r\n\r\nhello", true, broken, ""},
      {"chunked with a blank before the colon", ok + "Transfer-Encoding : chunked" + chunks, false, broken, ""},
      {"a folded line that reads as a length", ok + "X-A: 1\r\n Content-Length: 5\r\n\r\nhello", true, broken, ""},
      {"a fold continuing the length", ok + "Content-Length: 5\r\n 0\r\n\r\nhello", true, broken, ""},
      {"a fold continuing the coding", ok + "Transfer-Encoding: chunked\r\n\t, gzip" + chunks, false, broken, ""},
      {"a fold elsewhere is only that field's", ok + "X-A: 1\r\n 2\r\nContent-Length: 5\r\n\r\nhello", false, complete,
       "hello"},
      // Lines end with CR LF only.
      {"a lone LF before the length", ok + "X-A: 1\nContent-Length: 5\r\n\r\nhello", true, broken, ""},
      {"a lone LF ends the status line", "HTTP/1.1 200 OK\nContent-Length: 5\r\n\r\nhello", true, broken, ""},
      {"a lone CR in the head", ok + "X-A: 1\rContent-Length: 5\r\n\r\nhello", true, broken, ""},
      {"a lone LF in a chunk size line", ok + "Transfer-Encoding: chunked\r\n\r\n5;a\nb\r\nhello\r\n0\r\n\r\n", false,
       broken, ""},
      {"a lone LF ends the trailer", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\n", false, broken, ""},
      {"a lone CR in the trailer", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX: 1\r2\r\n\r\n", false,
       broken, ""},
      // The status code: exactly three digits after "HTTP/1.<digit> ".
      {"four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 5\r\n\r\nhello", false, broken, ""},
      {"two digits", "HTTP/1.1 20 OK\r\nContent-Length: 5\r\n\r\nhello", false, broken, ""},
      {"digits run into the reason", "HTTP/1.1 200OK\r\nContent-Length: 5\r\n\r\nhello", false, broken, ""},
      {"a sign", "HTTP/1.1 +20 OK\r\nContent-Length: 5\r\n\r\nhello", false, broken, ""},
      {"four digits on an interim answer", "HTTP/1.1 1000 Continue\r\n\r\n" + ok + "Content-Length: 5\r\n\r\nhello", false,
       broken, ""},
      {"no minor version", "HTTP/1.x 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, broken, ""},
      {"no reason", "HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello", false, complete, "hello"},
  });
}

// A hostile server's answer as large as the client takes: 1-byte chunks fill 8 MB of raw answer.
// Fed in the pieces one TCP segment brings, it decodes whole; one byte more is refused.
TEST(HttpResponseFraming, EightMegabytesOfOneByteChunksDecodeWhole) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string last = "0\r\n\r\n";
  const size_t chunks = (RakNet::kMaxHttpResponseBytes - head.size() - last.size()) / 6;
  std::string raw = head;
  raw.reserve(RakNet::kMaxHttpResponseBytes + 1);
  for (size_t i = 0; i < chunks; ++i) {
    raw += "1\r\n";
    raw += static_cast<char>('a' + i % 26);
    raw += "\r\n";
  }
  raw += last;
  const auto feed = [](const std::string& bytes) {
    RakNet::HttpResponseParser parser;
    for (size_t at = 0; at < bytes.size() && parser.status() == HttpResponseProgress::Incomplete; at += 1448)
      parser.Feed(bytes.data() + at, std::min<size_t>(1448, bytes.size() - at));
    return parser;
  };
  RakNet::HttpResponseParser parser = feed(raw);
  ASSERT_EQ(parser.status(), HttpResponseProgress::Complete);
  const std::string body = parser.text().substr(parser.content_offset());
  ASSERT_EQ(body.size(), chunks);
  EXPECT_EQ(body.compare(0, 3, "abc"), 0);
  EXPECT_EQ(body.back(), static_cast<char>('a' + (chunks - 1) % 26));

  // One more chunk takes it past the limit.
  std::string over = raw;
  over.insert(over.size() - last.size(), "1\r\nz\r\n");
  ASSERT_GT(over.size(), RakNet::kMaxHttpResponseBytes);
  EXPECT_EQ(feed(over).status(), HttpResponseProgress::Broken);
}

// An answer with neither a length nor chunks ends where the server closes; a hostile server
// never closes and keeps sending. The piece that takes it past the limit is refused, whether
// it crosses the limit or starts just beyond it, and what the parser holds never outgrows
// the limit on the way, nor turns into an answer when the server closes after all.
TEST(HttpResponseFraming, AnAnswerUntilCloseIsRefusedAtTheLimit) {
  const size_t limit = RakNet::kMaxHttpResponseBytes;
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::string piece(1448, 'x');
  for (bool fill_exactly : {false, true}) {
    SCOPED_TRACE(fill_exactly ? "filled to the limit, then one byte" : "a piece crosses the limit");
    RakNet::HttpResponseParser parser;
    ASSERT_EQ(parser.Feed(head.data(), head.size()), HttpResponseProgress::Incomplete);
    size_t fed = head.size();
    while (fed + piece.size() <= limit) {
      ASSERT_EQ(parser.Feed(piece.data(), piece.size()), HttpResponseProgress::Incomplete) << fed;
      fed += piece.size();
      ASSERT_EQ(parser.text().size(), fed);
      ASSERT_LE(parser.text().capacity(), limit) << fed;
    }
    if (fill_exactly) {
      ASSERT_EQ(parser.Feed(piece.data(), limit - fed), HttpResponseProgress::Incomplete);
      EXPECT_EQ(parser.text().size(), limit);
      EXPECT_EQ(parser.Feed("x", 1), HttpResponseProgress::Broken);
    } else {
      ASSERT_GT(fed + piece.size(), limit);
      EXPECT_EQ(parser.Feed(piece.data(), piece.size()), HttpResponseProgress::Broken);
    }
    EXPECT_LE(parser.text().capacity(), limit);
    EXPECT_TRUE(parser.text().empty());
    EXPECT_EQ(parser.Feed(piece.data(), piece.size()), HttpResponseProgress::Broken);
    EXPECT_EQ(parser.Close(), HttpResponseProgress::Broken);
  }
}

// Answers of exactly the limit with a length and in chunks: read whole, and kept in no more room
// than the limit.
TEST(HttpResponseFraming, AnswersAtTheLimitAreKeptWithinIt) {
  const size_t limit = RakNet::kMaxHttpResponseBytes;
  std::string with_length = "HTTP/1.1 200 OK\r\nContent-Length: 0000000\r\n\r\n";
  const std::string digits = std::to_string(limit - with_length.size());
  with_length.replace(with_length.find("0000000"), 7, digits);
  with_length.resize(limit, 'x');

  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const size_t chunk = 1 << 20;
  while (chunked.size() + 20 + chunk < limit) chunked += "100000\r\n" + std::string(chunk, 'y') + "\r\n";
  const size_t last = limit - chunked.size() - 14;  // "NNNNN\r\n", the data, "\r\n0\r\n\r\n"
  char size_line[16];
  std::snprintf(size_line, sizeof size_line, "%05zx\r\n", last);
  chunked += size_line + std::string(last, 'y') + "\r\n0\r\n\r\n";

  for (const std::string* raw : {&with_length, &chunked}) {
    ASSERT_EQ(raw->size(), limit);
    RakNet::HttpResponseParser parser;
    for (size_t at = 0; at < raw->size(); at += 1448)
      parser.Feed(raw->data() + at, std::min<size_t>(1448, raw->size() - at));
    ASSERT_EQ(parser.status(), HttpResponseProgress::Complete) << raw->substr(0, 40);
    EXPECT_GT(parser.text().size(), limit - 4096);
    EXPECT_LE(parser.text().capacity(), limit) << raw->substr(0, 40);
  }
}

TEST(HttpResponseFraming, EndlessHeadIsRefused) {
  std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(70000, 'x');
  EXPECT_EQ(ExamineHttpResponse(endless, false).status, HttpResponseProgress::Broken);
}

// A hostile server's bytes: mutated responses from a fixed seed, read whole and in pieces. Under
// AddressSanitizer any read outside the text fails the test; a complete answer must always
// have its body inside its text.
TEST(HttpResponseFraming, MutatedResponsesNeverReadOutOfBounds) {
  const std::string seeds[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: keep-alive\r\n\r\n{\"GET\": []}",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"GET\r\n6\r\n\": []}\r\n0\r\nX-T: 1\r\n\r\n",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 404 Not Found\r\n\r\nnothing",
  };
  const char* const tokens[] = {"\r\n", "\r\n\r\n", ":", "Content-Length: ", "Transfer-Encoding: chunked", "0\r\n",
                                "ffffffff\r\n", "99999999999", "HTTP/1.1 1", "\x7f"};
  std::mt19937 rng(424242);
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[rng() % 3];
    for (int r = 1 + static_cast<int>(rng() % 4); r > 0; --r) {
      size_t at = rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0: if (!s.empty()) s[at % s.size()] = static_cast<char>(rng()); break;
        case 1: s.insert(at, tokens[rng() % (sizeof tokens / sizeof *tokens)]); break;
        case 2: s.erase(at, rng() % 16); break;
        case 3: s.resize(at); break;
      }
    }
    for (bool closed : {false, true}) {
      // As the bytes trickle in, then all at once.
      size_t cut = rng() % (s.size() + 1);
      ExamineHttpResponse(s.substr(0, cut), false);
      HttpResponseProgress p = ExamineHttpResponse(s, closed);
      if (p.status == HttpResponseProgress::Complete) {
        ASSERT_LE(p.content_offset, p.text.size()) << s;
      }
    }
  }
}

TEST(HttpResponseFraming, StatusCodeOfTheStatusLine) {
  const struct {
    const char* response;
    int status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", 200},
      {"HTTP/1.0 409 Conflict\r\n\r\n", 409},
      {"HTTP/1.1 503\r\n\r\n", 503},
      {"HTTP/1.1 20 OK\r\n\r\n", 0},
      {"HTTP/1.1 2000 OK\r\n\r\n", 0},
      {"HTTP/2 200 OK\r\n\r\n", 0},
      {"HTTP/1.x 200 OK\r\n\r\n", 0},
      {"ICY 200 OK\r\n\r\n", 0},
      {"HTTP/1.1 200", 200},
      {"HTTP/1.1 ", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RakNet::HttpStatusCode(c.response), c.status) << (c.response ? c.response : "(null)");
}
