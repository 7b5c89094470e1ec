// Program files as hosts read them, and their first #LOAD section.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lvx/host/source_file.h"

namespace lvx::host {
namespace {
namespace fs = std::filesystem;

class SourceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lvx-source-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  fs::path dir_;
};

TEST_F(SourceFile, ReadsUtf8AsItIsAndGbkDecoded) {
  std::string text;
  bool utf8 = false;
  ASSERT_TRUE(readSourceFile(write("u.alx", "\xe4\xb8\xad = 1;"), &text, &utf8));
  EXPECT_EQ(text, "\xe4\xb8\xad = 1;");
  EXPECT_TRUE(utf8);
  // 中 in GBK is D6 D0.
  ASSERT_TRUE(readSourceFile(write("g.alx", "\xd6\xd0 = 1;"), &text, &utf8));
  EXPECT_EQ(text, "\xe4\xb8\xad = 1;");
  EXPECT_FALSE(utf8);
}

TEST_F(SourceFile, ANulByteEndsTheText) {
  std::string text;
  ASSERT_TRUE(readSourceFile(write("n.alx", std::string("1+2;\0garbage", 12)), &text));
  EXPECT_EQ(text, "1+2;");
}

TEST_F(SourceFile, EmptyMissingAndDirectoriesCannotBeRead) {
  std::string text = "untouched";
  EXPECT_FALSE(readSourceFile(write("e.alx", ""), &text));
  EXPECT_FALSE(readSourceFile(dir_ / "missing.alx", &text));
  EXPECT_FALSE(readSourceFile(dir_, &text));
  EXPECT_EQ(text, "untouched");
}

TEST_F(SourceFile, ALeadingByteOrderMarkIsDropped) {
  std::string text;
  bool utf8 = false;
  ASSERT_TRUE(readSourceFile(write("b.alx",
                                   "\xef\xbb\xbf"
                                   "1+2;"),
                             &text, &utf8));
  EXPECT_EQ(text, "1+2;");
  EXPECT_TRUE(utf8);
  ASSERT_TRUE(readSourceFile(write("m.alx", "1;\xef\xbb\xbf"), &text));  // only a leading one
  EXPECT_EQ(text, "1;\xef\xbb\xbf");
}

// Devices and pipes could be read without end, and a huge file would exhaust memory.
TEST_F(SourceFile, OnlyRegularFilesUpToTheLimitAreRead) {
  std::string text = "untouched";
  EXPECT_FALSE(readSourceFile("/dev/zero", &text));
  const fs::path fifo = dir_ / "fifo.alx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(readSourceFile(fifo, &text));
  const fs::path big = write("big.alx", "1;");
  fs::resize_file(big, kMaxSourceFileBytes + 1);  // sparse: costs no disk
  EXPECT_FALSE(readSourceFile(big, &text));
  EXPECT_EQ(text, "untouched");
  fs::resize_file(big, 3);
  EXPECT_TRUE(readSourceFile(big, &text));
  EXPECT_EQ(text, "1;");  // the zero byte the resize added ends the text
  const fs::path link = dir_ / "link.alx";
  fs::create_symlink(big, link);
  EXPECT_TRUE(readSourceFile(link, &text));  // a link to a regular file is read
}

TEST_F(SourceFile, DirectoryScopeRestoresTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  {
    DirectoryScope scope(dir_);
    EXPECT_EQ(fs::current_path(), fs::canonical(dir_));
    DirectoryScope none{fs::path()};
    EXPECT_EQ(fs::current_path(), fs::canonical(dir_));
  }
  EXPECT_EQ(fs::current_path(), before);
}

TEST(LoadSection, TheFirstLoadSectionFollowedByABrace) {
  const struct {
    const char* text;
    const char* body;
  } cases[] = {
      {"#LOAD{\"a.so\"}", "\"a.so\""},
      {"x; #LOAD \r\n\t {\"a.so\" \"b.so\"} #LOAD{\"c.so\"}", "\"a.so\" \"b.so\""},
      {"#LOADING; #LOAD{\"b.so\"}", "\"b.so\""},
      {"#LOAD x {\"a.so\"} #LOAD{\"b.so\"}", "\"b.so\""},
      {"#LOAD{\"a.so\"", "\"a.so\""},
      {"#LOAD{}", ""},
      {"no section", ""},
      {"#load{\"a.so\"}", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstLoadSection(c.text), c.body) << c.text;
}

}  // namespace
}  // namespace lvx::host
