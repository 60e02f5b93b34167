// The run-time file services on real files in a temp folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "file_size_limit.h"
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
  // What the folder holds.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }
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
  ASSERT_TRUE(ReplaceFileContent(Path("fresh.txt"), ""));
  EXPECT_EQ(Names(), (std::set<std::string>{"fresh.txt", "r.txt"}));
}

// What someone planted beside the file, under the name a temporary file once
// had, is neither written through nor moved.
TEST_F(Files, ReplaceFileContentOpensNothingThatStandsBesideTheFile) {
  std::ofstream(dir_ + "/victim.txt") << "victim";
  fs::create_symlink(dir_ + "/victim.txt", dir_ + "/r.txt.tmp");
  ASSERT_TRUE(ReplaceFileContent(Path("r.txt"), "new"));
  EXPECT_EQ(Read("r.txt"), "new");
  EXPECT_FALSE(fs::is_symlink(dir_ + "/r.txt"));
  EXPECT_EQ(Read("victim.txt"), "victim");
  EXPECT_TRUE(fs::is_symlink(dir_ + "/r.txt.tmp"));
}

TEST_F(Files, AReplacementThatFailsLeavesTheFileAsItWas) {
  std::ofstream(dir_ + "/r.txt") << "old";
  {
    testsupport::FileSizeLimit limit(2);  // the new text cannot be written whole
    EXPECT_FALSE(ReplaceFileContent(Path("r.txt"), "new"));
  }
  EXPECT_EQ(Read("r.txt"), "old");
  fs::create_directory(dir_ + "/d");
  fs::create_directory(dir_ + "/d/inner");  // a full folder cannot be replaced by a file
  EXPECT_FALSE(ReplaceFileContent(Path("d"), "new"));
  EXPECT_FALSE(ReplaceFileContent(Path("missing\\r.txt"), "new"));
  EXPECT_EQ(Names(), (std::set<std::string>{"d", "r.txt"}));
}

TEST_F(Files, RemoveFile) {
  std::ofstream(dir_ + "/r.txt") << "old";
  EXPECT_TRUE(RemoveFile(Path("r.txt")));
  EXPECT_FALSE(fs::exists(dir_ + "/r.txt"));
  EXPECT_TRUE(RemoveFile(Path("r.txt")));  // nothing left to remove
}

}  // namespace
