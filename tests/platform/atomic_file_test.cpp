// Replacing a file whole: the new content or the old one, never a mix, an empty file or a
// leftover temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, so a test
// compares content and existence separately through names().
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh folder from mkdtemp, removed afterwards with an error code so that
// TearDown never throws.
class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/atomic_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Sorted so the comparisons do not depend on directory order; any temporary file left beside the
  // target would show up here.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

TEST_F(AtomicFile, WritesNewFilesAndReplacesOldOnesKeepingTheirMode) {
  const fs::path file = dir / "board.lbh";
  ASSERT_TRUE(write_file_atomically(file.string(), "first*"));
  EXPECT_EQ(read_file(file), "first*");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A new file is expected at 0644; after the chmod below, a replacement must keep 0600 rather
  // than take the new file's mode.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomically(file.string(), "second, shorter or not*"));
  EXPECT_EQ(read_file(file), "second, shorter or not*");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(write_file_atomically(file.string(), ""));  // an empty content is a content
  EXPECT_EQ(read_file(file), "");
  EXPECT_EQ(names(), std::vector<std::string>{"board.lbh"});
}

TEST_F(AtomicFile, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  const fs::path file = dir / "Config.glf";
  const std::string old = "w*s*600*450*0.7*0.7*0.7*Pink*Default*1.0*";
  std::ofstream(file, std::ios::binary) << old;

  struct Case {
    const char* what;
    std::string path;
  };
  // 64 KiB against a 1000-byte limit, so the write fails partway and errno is expected to still
  // hold EFBIG after the call returns.
  std::string big(64 * 1024, 'x');
  {
    // The disk fills up halfway through the new content.
    ScopedFileSizeLimit full(1000);
    EXPECT_FALSE(write_file_atomically(file.string(), big));
    EXPECT_EQ(errno, EFBIG);
  }
  // The old content is intact and Config.glf is still the only name, so no temporary file outlived
  // the failure.
  EXPECT_EQ(read_file(file), old);
  EXPECT_EQ(names(), std::vector<std::string>{"Config.glf"});

  fs::create_directory(dir / "folder");
  std::ofstream(dir / "folder" / "inside") << "kept";
  const Case cases[] = {{"a folder stands where the file goes", (dir / "folder").string()},
                        {"the folder does not exist", (dir / "missing" / "x.top").string()},
                        {"an empty path", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(write_file_atomically(c.path, "new"));
  }
  // The folder standing where the file would go was not replaced: its contents are still there.
  EXPECT_EQ(read_file(dir / "folder" / "inside"), "kept");
  EXPECT_EQ(names(), (std::vector<std::string>{"Config.glf", "folder"}));
}

}  // namespace
