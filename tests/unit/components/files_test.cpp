// The run-time file services on real files in a temp folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files.h"

namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "files-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The Windows path the program composes for a file of the folder.
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};

TEST_F(Files, WindowsPathsNameHostFiles) {
  EXPECT_EQ(NativePath("/tmp/x\\resultat.paie"), "/tmp/x/resultat.paie");
  std::ofstream(dir_ + "/a.txt") << "a";
  EXPECT_TRUE(FileExists(Path("a.txt")));
  EXPECT_FALSE(FileExists(Path("b.txt")));
  fs::create_directory(dir_ + "/folder");
  EXPECT_FALSE(FileExists(Path("folder")));  // a directory is no file
}

TEST_F(Files, ReplaceFileContentReplacesWholeAndLeavesNoTemporaryFile) {
  std::ofstream(dir_ + "/r.txt") << "an earlier and much longer content";
  ASSERT_TRUE(ReplaceFileContent(Path("r.txt"), "new\r\n"));
  EXPECT_EQ(Read("r.txt"), "new\r\n");
  EXPECT_FALSE(fs::exists(dir_ + "/r.txt.tmp"));
  ASSERT_TRUE(ReplaceFileContent(Path("fresh.txt"), ""));
  EXPECT_TRUE(fs::exists(dir_ + "/fresh.txt"));
}

TEST_F(Files, AReplacementThatFailsLeavesTheFileAsItWas) {
  std::ofstream(dir_ + "/r.txt") << "old";
  fs::create_directory(dir_ + "/r.txt.tmp");
  EXPECT_FALSE(ReplaceFileContent(Path("r.txt"), "new"));
  EXPECT_EQ(Read("r.txt"), "old");
  fs::remove(dir_ + "/r.txt.tmp");
  fs::create_directory(dir_ + "/d");
  fs::create_directory(dir_ + "/d/inner");  // a full folder cannot be replaced by a file
  EXPECT_FALSE(ReplaceFileContent(Path("d"), "new"));
  EXPECT_FALSE(fs::exists(dir_ + "/d.tmp"));
  EXPECT_FALSE(ReplaceFileContent(Path("missing\\r.txt"), "new"));
}

TEST_F(Files, RemoveFile) {
  std::ofstream(dir_ + "/r.txt") << "old";
  EXPECT_TRUE(RemoveFile(Path("r.txt")));
  EXPECT_FALSE(fs::exists(dir_ + "/r.txt"));
  EXPECT_TRUE(RemoveFile(Path("r.txt")));  // nothing left to remove
}

}  // namespace
