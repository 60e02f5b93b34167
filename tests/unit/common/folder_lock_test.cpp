// The lock file on real files in a temp folder: one holder at a time, nothing
// left once released, and no lock whenever the file cannot be had.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "folder_lock.h"

namespace {

namespace fs = std::filesystem;

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "folder-lock-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(FolderLockTest, OneHolderAtATimeAndNothingLeftOnceReleased) {
  auto first = FolderLock::Take(Path("paiement.lock"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(fs::exists(Path("paiement.lock")));
  EXPECT_EQ(FolderLock::Take(Path("paiement.lock")), nullptr);
  EXPECT_NE(FolderLock::Take(Path("other.lock")), nullptr);  // another name is another lock
  first.reset();
  EXPECT_FALSE(fs::exists(Path("paiement.lock")));
  EXPECT_NE(FolderLock::Take(Path("paiement.lock")), nullptr);
}

TEST_F(FolderLockTest, AFileLeftUnderTheNameIsTakenOver) {
  std::ofstream(Path("paiement.lock")) << "left";
  auto lock = FolderLock::Take(Path("paiement.lock"));
  ASSERT_NE(lock, nullptr);
  lock.reset();
  EXPECT_FALSE(fs::exists(Path("paiement.lock")));
}

TEST_F(FolderLockTest, NoLockWhenTheFileCannotBeHad) {
  EXPECT_EQ(FolderLock::Take(Path("missing/paiement.lock")), nullptr);
  fs::create_directory(Path("paiement.lock"));
  EXPECT_EQ(FolderLock::Take(Path("paiement.lock")), nullptr);
  EXPECT_TRUE(fs::is_directory(Path("paiement.lock")));  // and what stood there is untouched
}

}  // namespace
