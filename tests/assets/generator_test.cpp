// The generator is deterministic: a second run gives the same bytes as the build's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "asset_files.h"

TEST(Generator, RunningItAgainGivesIdenticalFiles) {
  char dir[] = "/tmp/assetgen_again_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string command = std::string("'") + ASSETGEN_PATH + "' '" + dir + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), dir).string();
    EXPECT_EQ(assets::read_file(entry.path().string()), assets::read_file(assets::RUN + "/" + relative))
        << relative << " differs between runs";
    ++compared;
  }
  EXPECT_GT(compared, 120);
  std::filesystem::remove_all(dir);
}
