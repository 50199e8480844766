// The generator is deterministic: a second run gives the same bytes as the build's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "asset_files.h"

TEST(Generator, RunningItAgainGivesIdenticalFiles) {
  char dir[] = "/tmp/assetgen_again_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string command =
      std::string("'") + ASSETGEN_PATH + "' '" + dir + "' '" + SAMPLE_HOLES_DIR + "' > /dev/null 2>&1";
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

// The committed sample holes are exactly what the generator's hole builders make, so the
// holes can be changed in the program and written anew with --sample-holes.
TEST(Generator, CommittedSampleHolesAreTheGeneratedOnes) {
  char dir[] = "/tmp/assetgen_holes_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string command = std::string("'") + ASSETGEN_PATH + "' --sample-holes '" + dir + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(dir) + "/holes")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(assets::read_file(entry.path().string()), assets::read_file(std::string(SAMPLE_HOLES_DIR) + "/" + name))
        << name << " in data/holes is not what the generator makes";
    ++compared;
  }
  EXPECT_EQ(compared, 9);
  std::filesystem::remove_all(dir);
}
