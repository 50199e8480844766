// RakString: a text value shared by messages and requests (minimal form; the HTTP side extends it).
#pragma once

#include <cstring>
#include <string>

namespace RakNet {

class RakString {
 public:
  RakString() = default;
  RakString(const char* text) : text_(text ? text : "") {}
  RakString(const char* data, size_t length) : text_(data ? std::string(data, length) : std::string()) {}
  const char* C_String() const { return text_.c_str(); }
  size_t GetLength() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }
  bool operator==(const RakString& o) const { return text_ == o.text_; }
  bool operator!=(const RakString& o) const { return text_ != o.text_; }
  bool operator==(const char* o) const { return text_ == (o ? o : ""); }

 private:
  std::string text_;
};

}  // namespace RakNet
