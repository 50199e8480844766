// A fresh temporary directory that the test works in, removed again at the end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zembrook-flow-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) path_ = made;
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Changes into a directory for the scope of a test, and back.
class ScopedDirectory {
 public:
  explicit ScopedDirectory(const std::string& dir) {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer)) previous_ = buffer;
    ok_ = ::chdir(dir.c_str()) == 0;
  }
  ~ScopedDirectory() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    }
  }
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};
