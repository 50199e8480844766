// RakString: the layer's text value, and the HTTP/1.1 request texts the rooms client sends.
#pragma once

#include <cstddef>
#include <string>

namespace RakNet {

class RakString {
 public:
  RakString() = default;
  // Copies the text as it is: a '%' in a room name is never taken for a format.
  RakString(const char* text);  // NOLINT(google-explicit-constructor): RakNet converts implicitly
  RakString(const std::string& text) : text_(text) {}
  RakString(const char* data, size_t length) : text_(data ? std::string(data, length) : std::string()) {}
  // printf-style, only when arguments follow the format.
  template <class First, class... Rest>
  RakString(const char* format, First first, Rest... rest) {
    Set(format, first, rest...);
  }

  const char* C_String() const { return text_.c_str(); }
  size_t GetLength() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }
  void Clear() { text_.clear(); }
  const std::string& str() const { return text_; }

  // printf-style assignment.
  void Set(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool operator==(const RakString& other) const { return text_ == other.text_; }
  bool operator==(const char* other) const { return text_ == (other ? other : ""); }
  bool operator!=(const RakString& other) const { return !(*this == other); }
  bool operator<(const RakString& other) const { return text_ < other.text_; }
  RakString& operator=(const char* text);
  RakString& operator+=(const RakString& other) { text_ += other.text_; return *this; }
  RakString& operator+=(const char* other) { if (other) text_ += other; return *this; }
  RakString& operator+=(char c) { text_ += c; return *this; }
  char operator[](size_t index) const { return index < text_.size() ? text_[index] : '\0'; }

  int StrCmp(const RakString& other) const { return text_.compare(other.text_); }
  int StrICmp(const RakString& other) const;

  // Complete request texts for a URI of the form "host[:port]/path?query" (a leading "http://" is
  // dropped, a missing path becomes "/"). `extraHeaders` are trusted lines ending in "\r\n".
  static RakString FormatForGET(const char* uri, const char* extraHeaders = nullptr);
  static RakString FormatForPOST(const char* uri, const char* contentType, const char* body,
                                 const char* extraHeaders = nullptr);
  static RakString FormatForGET(const RakString& uri) { return FormatForGET(uri.C_String()); }
  static RakString FormatForPOST(const RakString& uri, const RakString& contentType, const RakString& body) {
    return FormatForPOST(uri.C_String(), contentType.C_String(), body.C_String());
  }

 private:
  std::string text_;
};

inline RakString operator+(const RakString& a, const RakString& b) {
  RakString sum = a;
  sum += b;
  return sum;
}

}  // namespace RakNet
