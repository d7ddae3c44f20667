/*
 * Checks reading with a size cap, atomic replacement and the naming of the maker's folder. Each
 * FilesTest case gets its own new scratch folder, plants files there with Put, calls the function
 * and then compares bytes or directory listings. Parts that need a FIFO or a symbolic link run
 * just where the system can make one. The MakerDataFolder test needs no scratch folder and has its
 * own expectations for each platform's path rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "updates/Files.h"

namespace {

namespace fs = std::filesystem;
using orvessa::files::MakerDataFolder;
using orvessa::files::ReadWholeFile;
using orvessa::files::WriteFileAtomically;

class FilesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    dir = testsupport::MakeTempDir("ulvanto-files");
    // A fatal failure here keeps the test body from running with an empty dir, where its files
    // would land relative to the working directory.
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The temporary stream is closed at the end of the statement, so the bytes are written out
  // before the next call reads them. Binary mode keeps Windows from changing line ends.
  void Put(const fs::path& p, const std::string& bytes) const { std::ofstream(p, std::ios::binary) << bytes; }
  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before a comparison.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

TEST_F(FilesTest, ReadsRegularFilesUpToTheCap)
{
  // The default cap is 65536 bytes, inclusive: one byte more is refused outright, not cut short.
  // With a cap of 65537 the same file is read.
  Put(dir / "full", std::string(65536, 'a'));
  Put(dir / "over", std::string(65537, 'b'));
  Put(dir / "empty", "");
  ASSERT_TRUE(ReadWholeFile(dir / "full").has_value());
  EXPECT_EQ(ReadWholeFile(dir / "full")->size(), 65536u);
  EXPECT_FALSE(ReadWholeFile(dir / "over").has_value());
  EXPECT_EQ(ReadWholeFile(dir / "over", 65537)->size(), 65537u);
  EXPECT_FALSE(ReadWholeFile(dir / "missing").has_value());
  // An empty file is a success with an empty string, unlike a missing one, which gives no value.
  ASSERT_TRUE(ReadWholeFile(dir / "empty").has_value());
  EXPECT_TRUE(ReadWholeFile(dir / "empty")->empty());
  // The length is given because construction from the bare literal would stop at the first zero
  // byte.
  const std::string zeros("a\0b\0", 4);
  Put(dir / "zeros", zeros);
  EXPECT_EQ(ReadWholeFile(dir / "zeros"), zeros);
}

TEST_F(FilesTest, NeverReadsAFolderAFifoOrADevice)
{
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(ReadWholeFile(dir / "folder").has_value());
  // A FIFO with no writer would block an ordinary open; /dev/zero would never end.
  // (Only where the system makes FIFOs and links.)
  if (testsupport::PlantFifo(dir / "updates.json"))
  {
    EXPECT_FALSE(ReadWholeFile(dir / "updates.json").has_value());
  }
  if (testsupport::PlantLink("/dev/zero", dir / "zero-link"))
  {
    EXPECT_FALSE(ReadWholeFile(dir / "zero-link").has_value());
  }
  Put(dir / "real", "linked");
  if (testsupport::PlantLink(dir / "real", dir / "file-link"))
  {
    // A link to a regular file is followed, so the refusal of zero-link depends on what the link
    // leads to.
    EXPECT_EQ(ReadWholeFile(dir / "file-link"), "linked");
  }
}

TEST_F(FilesTest, WriteCreatesFoldersAndReplacesWholly)
{
  const fs::path target = dir / "a" / "b" / "updates.json";
  ASSERT_TRUE(WriteFileAtomically(target, std::string(1000, 'L')));
  // 5 bytes after 1000: any leftover of the first write would show, and so would a cut at the zero
  // byte.
  ASSERT_TRUE(WriteFileAtomically(target, std::string("sh\0rt", 5)));
  EXPECT_EQ(ReadWholeFile(target), std::string("sh\0rt", 5));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(target.parent_path()))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"updates.json"}) << "no temporary file stays";
}

TEST_F(FilesTest, FailedWriteLeavesTargetAndNoTemporaryFile)
{
  // The target is a folder: the rename fails.
  fs::create_directory(dir / "updates.json");
  Put(dir / "updates.json" / "inside", "kept");
  EXPECT_FALSE(WriteFileAtomically(dir / "updates.json", "new"));
  // A temporary file left beside the target would appear in this listing.
  EXPECT_EQ(Names(), std::vector<std::string>{"updates.json"});
  EXPECT_EQ(ReadWholeFile(dir / "updates.json" / "inside"), "kept");

  // The parent is a file: nothing can be created.
  Put(dir / "plain", "x");
  EXPECT_FALSE(WriteFileAtomically(dir / "plain" / "updates.json", "new"));
  EXPECT_EQ(ReadWholeFile(dir / "plain"), "x");
}

TEST_F(FilesTest, WriteReplacesALinkInsteadOfWritingThroughIt)
{
  Put(dir / "elsewhere", "theirs");
  if (!testsupport::PlantLink(dir / "elsewhere", dir / "updates.json"))
    GTEST_SKIP() << "the system makes no symbolic links here";
  ASSERT_TRUE(WriteFileAtomically(dir / "updates.json", "ours"));
  // is_symlink looks at the entry itself, while the reads below would follow a link. Together they
  // show that the entry was replaced and its old target kept its bytes.
  EXPECT_FALSE(fs::is_symlink(dir / "updates.json"));
  EXPECT_EQ(ReadWholeFile(dir / "updates.json"), "ours");
  EXPECT_EQ(ReadWholeFile(dir / "elsewhere"), "theirs");
}

TEST(MakerDataFolder, AppendsTheMakerFoldersToAnAbsoluteBaseOnly)
{
#if defined(_WIN32)
  const fs::path expected = fs::path("C:\\Users\\u\\AppData\\Local") / "Orvessa" / "Licences";
  EXPECT_EQ(MakerDataFolder("C:\\Users\\u\\AppData\\Local"), expected);
  EXPECT_EQ(MakerDataFolder("C:\\Users\\u\\AppData\\Local\\"), expected);
  EXPECT_EQ(MakerDataFolder("C:/Users/u/AppData/Local//"), expected);
  // The separator after the drive must stay: without it the path would be relative to that drive's
  // current folder.
  EXPECT_EQ(MakerDataFolder("C:\\"), fs::path("C:/Orvessa/Licences"));
  // The bytes C3 BC are one UTF-8 character, so the base has to be decoded as UTF-8, not by the
  // ANSI code page. Comparing strings also checks the separators, which path equality ignores.
  EXPECT_EQ(MakerDataFolder("C:\\Users\\J\xC3\xBCrgen").u8string(), u8"C:\\Users\\J\u00FCrgen\\Orvessa\\Licences");
  EXPECT_TRUE(MakerDataFolder("/home/u").empty()); // no drive: relative to the current one
#else
  const fs::path expected = fs::path("/home/u/.local/share") / "Orvessa" / "Licences";
  EXPECT_EQ(MakerDataFolder("/home/u/.local/share"), expected);
  EXPECT_EQ(MakerDataFolder("/home/u/.local/share/"), expected);
  EXPECT_EQ(MakerDataFolder("/home/u/.local/share//"), expected);
  // Here the trailing slash is the whole base; dropping it would make the result relative.
  EXPECT_EQ(MakerDataFolder("/"), fs::path("/Orvessa/Licences"));
  EXPECT_EQ(MakerDataFolder("/home/J\xC3\xBCrgen").string(), "/home/J\xC3\xBCrgen/Orvessa/Licences");
#endif
  // An empty path is the answer for a base that is not absolute, as the result would otherwise
  // depend on the working directory.
  EXPECT_TRUE(MakerDataFolder("").empty());
  EXPECT_TRUE(MakerDataFolder("relative/share").empty());
  EXPECT_TRUE(MakerDataFolder(".").empty());
}

} // namespace
