// RakString: text value and HTTP/1.1 request texts.
#include "rak_string.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace RakNet {

RakString::RakString(const char* text) : text_(text ? text : "") {}

RakString& RakString::operator=(const char* text) {
  text_ = text ? text : "";
  return *this;
}

void RakString::Set(const char* format, ...) {
  if (!format) {
    text_.clear();
    return;
  }
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) {
    text_.clear();
  } else {
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
    text_ = std::move(out);
  }
  va_end(args);
}

int RakString::StrICmp(const RakString& other) const {
  return strcasecmp(text_.c_str(), other.text_.c_str());
}

namespace {

struct SplitUri {
  std::string host;  // may carry ":port"
  std::string path;  // starts with '/'
};

// A host never holds blanks or control bytes; dropping them keeps a typed server name from
// adding lines to the request.
std::string clean_host(const std::string& host) {
  std::string out;
  for (unsigned char c : host)
    if (c > 0x20 && c != 0x7f) out += static_cast<char>(c);
  return out;
}

// Blanks and control bytes in the path would end the request line early; they are sent
// percent-encoded instead.
std::string clean_path(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A header value keeps its blanks but loses line breaks and other control bytes.
std::string clean_header_value(const std::string& value) {
  std::string out;
  for (unsigned char c : value)
    if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  return out;
}

SplitUri split_uri(const char* uri) {
  std::string text = uri ? uri : "";
  if (text.size() >= 7 && strncasecmp(text.c_str(), "http://", 7) == 0) text.erase(0, 7);
  SplitUri split;
  size_t slash = text.find('/');
  if (slash == std::string::npos) {
    split.host = text;
    split.path = "/";
  } else {
    split.host = text.substr(0, slash);
    split.path = text.substr(slash);
  }
  split.host = clean_host(split.host);
  split.path = clean_path(split.path);
  return split;
}

std::string request_head(const char* method, const char* uri) {
  SplitUri split = split_uri(uri);
  return std::string(method) + " " + split.path + " HTTP/1.1\r\nHost: " + split.host + "\r\n";
}

}  // namespace

RakString RakString::FormatForGET(const char* uri, const char* extraHeaders) {
  std::string text = request_head("GET", uri);
  if (extraHeaders) text += extraHeaders;
  text += "\r\n";
  return RakString(text);
}

RakString RakString::FormatForPOST(const char* uri, const char* contentType, const char* body,
                                   const char* extraHeaders) {
  std::string payload = body ? body : "";
  std::string text = request_head("POST", uri);
  if (contentType && *contentType) text += std::string("Content-Type: ") + clean_header_value(contentType) + "\r\n";
  text += "Content-Length: " + std::to_string(payload.size()) + "\r\n";
  if (extraHeaders) text += extraHeaders;
  text += "\r\n";
  text += payload;
  return RakString(text);
}

}  // namespace RakNet
