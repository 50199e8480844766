// Small helpers for tests that write files: a private temporary folder per test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/zembrook-testXXXXXX";
    // mkdtemp fills the XXXXXX in place, so pattern then holds the created folder's name; on
    // failure path_ stays empty.
    path_ = ::mkdtemp(pattern) ? pattern : "";
  }
  ~TempFolder() {
    // An empty path_ means no folder was made, so nothing is removed.
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(file(name), std::ios::binary) << content;
    return file(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
};
