// RakString: literal texts and the exact HTTP request texts the rooms client sends.
#include <gtest/gtest.h>

#include <string>

#include "net/rak_string.h"

using RakNet::RakString;

// A single text is taken as it stands, so its percent signs are not format directives; the length
// of 10 counts each character of "100% %s %n".
TEST(RakStringText, PercentInSingleTextStaysLiteralAndFormattingNeedsArguments) {
  RakString literal("100% %s %n");
  EXPECT_STREQ(literal.C_String(), "100% %s %n");
  EXPECT_EQ(literal.GetLength(), 10u);

  // With extra arguments the first text becomes a printf-style format, and the two %s are filled
  // in order with "localhost" and "quorvane".
  RakString formatted("%s/testServer/get.php?__gameId=%s", "localhost", "quorvane");
  EXPECT_STREQ(formatted.C_String(), "localhost/testServer/get.php?__gameId=quorvane");

  RakString set;
  set.Set("%i-%s", 42, "x");
  EXPECT_TRUE(set == "42-x");
  // A null text is expected to give an empty string.
  EXPECT_TRUE(RakString(static_cast<const char*>(nullptr)).IsEmpty());
  // StrICmp ignores case, so "bob" and "BOB" compare as 0.
  EXPECT_EQ(RakString("bob").StrICmp(RakString("BOB")), 0);
}

struct GetCase {
  const char* uri;
  const char* extra;
  const char* expected;
};

TEST(RakStringHttp, GetRequestTexts) {
  const GetCase cases[] = {
      {"localhost/testServer/get.php?__gameId=quorvane", nullptr,
       "GET /testServer/get.php?__gameId=quorvane HTTP/1.1\r\nHost: localhost\r\n\r\n"},
      {"http://rooms.example:8080/a/b", nullptr, "GET /a/b HTTP/1.1\r\nHost: rooms.example:8080\r\n\r\n"},
      {"HTTP://127.0.0.1", nullptr, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"127.0.0.1/x", "Connection: close\r\n", "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
      // A typed host cannot add header lines, and blanks cannot end the request line early.
      {"evil\r\nX-Injected: 1/p a\r\nth", nullptr, "GET /p%20a%0D%0Ath HTTP/1.1\r\nHost: evilX-Injected:1\r\n\r\n"},
  };
  // SCOPED_TRACE names the failing URI, since every case shares one assertion.
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(std::string(RakString::FormatForGET(c.uri, c.extra).C_String()), c.expected);
  }
}

TEST(RakStringHttp, PostRequestTextsCountBodyBytes) {
  // The body is 19 bytes long, which is the Content-Length expected below.
  const std::string body = "{\"roomName\": \"Bob\"}";
  EXPECT_EQ(std::string(RakString::FormatForPOST("localhost/testServer/delete.php", "application/json; charset=UTF-8",
                                                 body.c_str())
                            .C_String()),
            "POST /testServer/delete.php HTTP/1.1\r\nHost: localhost\r\n"
            "Content-Type: application/json; charset=UTF-8\r\nContent-Length: 19\r\n\r\n" +
                body);

  // Content-Length counts bytes, not characters; an empty body still says 0.
  const std::string utf8 = "{\"roomName\": \"Gr\xc3\xbc\xc3\x9f\"}";
  // Each of the two non-ASCII letters takes two bytes, so utf8.size() is larger than the number of
  // characters, and matching it shows that bytes are counted.
  std::string text = RakString::FormatForPOST("h/p", "text/plain", utf8.c_str()).C_String();
  EXPECT_NE(text.find("Content-Length: " + std::to_string(utf8.size()) + "\r\n\r\n" + utf8), std::string::npos);
  // With a null content type no Content-Type line is written at all.
  EXPECT_EQ(std::string(RakString::FormatForPOST("h/p", nullptr, "").C_String()),
            "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
  // Line breaks in a content type are dropped rather than sent as new header lines.
  text = RakString::FormatForPOST("h/p", "text/plain\r\nX: y", "b").C_String();
  // Only CR and LF are removed, so the text after them stays on the Content-Type line.
  EXPECT_EQ(text, "POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: text/plainX: y\r\nContent-Length: 1\r\n\r\nb");
}
