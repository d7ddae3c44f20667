// The preset folder: where it is, listing, safe file names, save paths, delete.
#include <gtest/gtest.h>

#include <algorithm>

#include "presets/PresetFolder.h"
#include "presets/PresetFormat.h"
#include "PresetTestSupport.h"

namespace fs = std::filesystem;
using namespace orvessa::presets;
using presets_test::MakeState;
using presets_test::ReadBytes;
using presets_test::WithoutBlockingOn;
using presets_test::WriteBytes;

namespace {

// Plant puts files in place without the writer, Choose asks where a save would go without saving.
// Together they let a test set up a folder and then see which path a name gets.
class PresetFolder : public presets_test::TempDataHome
{
protected:
  fs::path Folder() const { return UserPresetFolder(kUserPresetFormat); }

  // The file name and the stored name are independent and neither is sanitised, so a test can
  // build pairs the writer would not produce, or reach a subfolder or "../".
  void Plant(const std::string& fileName, const std::string& storedName)
  {
    WriteBytes(Folder() / fileName,
               "Ulvanto preset 1\nname=" + storedName + "\nstate=" + Base64Encode(MakeState(12)) + "\n");
  }

  fs::path Choose(const std::string& name) const { return ChooseSavePath(kUserPresetFormat, Folder(), name); }
};

TEST_F(PresetFolder, LivesUnderTheLocalDataFolderOrNowhere)
{
  EXPECT_EQ(Folder(), dataHome / "Ulvanto" / "Presets");
#if defined(_WIN32)
  EXPECT_EQ(PresetFolderIn("C:\\data\\x", kUserPresetFormat), fs::path("C:/data/x/Ulvanto/Presets"));
  EXPECT_TRUE(PresetFolderIn("/data/x", kUserPresetFormat).empty()); // no drive: relative
#else
  EXPECT_EQ(PresetFolderIn("/data/x", kUserPresetFormat), fs::path("/data/x/Ulvanto/Presets"));
#endif
  // A relative base would make the presets depend on the working folder, so it gives an empty path
  // just as an empty base does.
  EXPECT_TRUE(PresetFolderIn("", kUserPresetFormat).empty());
  EXPECT_TRUE(PresetFolderIn("relative/share", kUserPresetFormat).empty());
  EXPECT_FALSE(fs::exists(Folder())); // never created by asking
  // An empty path is the refusal: the caller has to test for it before using the result.
  EXPECT_TRUE(ChooseSavePath(kUserPresetFormat, fs::path(), "Warm").empty());
  EXPECT_TRUE(ChooseSavePath(kUserPresetFormat, "rel", "Warm").empty());
}

TEST(PresetFileNames, AreSanitised)
{
  // Reserved characters and bytes below 0x20 become '-', while 0x7F stays. The name is cut to 80
  // bytes at a character boundary, and then outer dots and spaces go: ten spaces and 80 letters
  // leave 70 letters. With 79 letters before a three byte character, the whole character is
  // dropped. A device name, compared without case up to the first dot or the spaces before it,
  // gets a '-' after it: "NUL-.txt". An empty result becomes the default.
  const std::pair<std::string, std::string> cases[] = {
    {"Warm", "Warm"},
    {"a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j"},
    {"tab\there\nnew\x01\x1F\x7F", "tab-here-new--\x7F"},
    {std::string("nul\0byte", 8), "nul-byte"},
    {"  . Warm .. ", "Warm"},
    {"in . side", "in . side"},
    {" . .", "Preset"},
    {"", "Preset"},
    {"con", "con-"},
    {"NUL.txt", "NUL-.txt"},
    {"nul  .txt", "nul-  .txt"},
    {"lpt5", "lpt5-"},
    {"Com9.a.b", "Com9-.a.b"},
    {"aux. ", "aux-"},
    {"prn", "prn-"},
    {"COM0", "COM0-"},
    {"lpt0.x", "lpt0-.x"},
    {"NULL.txt", "NULL.txt"},
    {"COM", "COM"},
    {"CONSOLE", "CONSOLE"},
    {"LPT10", "LPT10"},
    {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    {std::string(81, 'a'), std::string(80, 'a')},
    {std::string(79, 'a') + "\xE2\x82\xAC" + "z", std::string(79, 'a')},
    {std::string(77, 'a') + "\xF0\x9F\x8E\xB9" + "z", std::string(77, 'a')},
    {std::string(78, 'a') + "\xF0\x9F\x8E\xB9", std::string(78, 'a')},
    {std::string(10, ' ') + std::string(80, 'b'), std::string(70, 'b')},
    {std::string(79, 'c') + ". x", std::string(79, 'c')},
    {std::string(200, '\x80'), "Preset"},
    {std::string(100000, 'x'), std::string(80, 'x')},
  };
  // The message shows at most 100 bytes of the name, since one case is 100000 long.
  for (const auto& [name, stem] : cases)
    EXPECT_EQ(SanitisedFileStem(name, kDefaultPresetName), stem) << name.substr(0, 100);
  EXPECT_EQ(PresetPathForName("/p", "a:b", ".ulvpreset", "Preset"), fs::path("/p/a-b.ulvpreset"));
}

TEST_F(PresetFolder, SavePathNeverReplacesAnotherPreset)
{
  EXPECT_EQ(Choose("a/b"), Folder() / "a-b.ulvpreset");
  Plant("a-b.ulvpreset", "a/b");
  // The file there stores the same name, so saving again updates that preset instead of making a
  // copy.
  EXPECT_EQ(Choose("a/b"), Folder() / "a-b.ulvpreset");
  // "a:b" has the same stem as "a/b", but the stored name differs, so the first free suffix is
  // taken.
  EXPECT_EQ(Choose("a:b"), Folder() / "a-b-1.ulvpreset");
  Plant("a-b-1.ulvpreset", "a|b");
  EXPECT_EQ(Choose("a:b"), Folder() / "a-b-2.ulvpreset");
  // The search passes the file of "a/b" and stops at the suffix whose stored name is "a|b", so a
  // preset that once got a suffix keeps it.
  EXPECT_EQ(Choose("a|b"), Folder() / "a-b-1.ulvpreset");

  // A folder, a file that is no preset, a FIFO and a device link are all taken.
  fs::create_directories(Folder() / "Dir.ulvpreset");
  EXPECT_EQ(Choose("Dir"), Folder() / "Dir-1.ulvpreset");
  // Without a readable stored name the file cannot be shown to be this preset, so it is kept even
  // though its stem fits.
  WriteBytes(Folder() / "Junk.ulvpreset", "not a preset");
  EXPECT_EQ(Choose("Junk"), Folder() / "Junk-1.ulvpreset");
  if (testsupport::PlantLink("/dev/zero", Folder() / "Zero.ulvpreset"))
  {
    EXPECT_EQ(Choose("Zero"), Folder() / "Zero-1.ulvpreset");
  }
  const fs::path fifo = Folder() / "Pipe.ulvpreset";
  if (testsupport::PlantFifo(fifo))
  {
    // Choosing a path reads the stored name of the file in the way, and opening a FIFO for that
    // would wait for a writer.
    EXPECT_EQ(WithoutBlockingOn(fifo, [&] { return Choose("Pipe"); }), Folder() / "Pipe-1.ulvpreset");
  }

  // A stored name whose line break became a space never finds its file again.
  std::string error;
  ASSERT_TRUE(WritePresetFile(kUserPresetFormat, Folder(), "Two\nLines", MakeState(8), error)) << error;
  EXPECT_EQ(Choose("Two\nLines"), Folder() / "Two-Lines-1.ulvpreset");
}

// Names that Windows would open as a device save a real file the listing shows
// (under wine in the Windows build).
TEST_F(PresetFolder, DeviceNamesSaveARealFileTheListingShows)
{
  // The '-' goes after the device part, so "NUL.txt" is saved as "NUL-.txt.ulvpreset" and "con" as
  // "con-.ulvpreset".
  const std::string names[] = {"NUL.txt", "con", "Com1 .x", "lpt9", "aux.prn"};
  for (const std::string& name : names)
  {
    std::string error;
    EXPECT_TRUE(WritePresetFile(kUserPresetFormat, Folder(), name, MakeState(12), error)) << name << ": " << error;
  }
  const std::vector<PresetEntry> list = ListPresets(kUserPresetFormat, Folder());
  for (const std::string& name : names)
  {
    // The search is by stored name, which keeps the user's spelling; the changed file name would
    // not match.
    const auto it = std::find_if(list.begin(), list.end(), [&](const PresetEntry& e) { return e.name == name; });
    ASSERT_NE(it, list.end()) << name;
    EXPECT_EQ(it->path.parent_path(), Folder()) << name;
    EXPECT_TRUE(fs::is_regular_file(it->path)) << name;
  }
}

TEST_F(PresetFolder, SaveIsRefusedWhenEverySuffixIsTaken)
{
  Plant("Full.ulvpreset", "other");
  // The bound is inclusive: the plain name and the suffixes 1 to kMaxNameSuffix are all taken by a
  // preset with another name.
  for (int n = 1; n <= kMaxNameSuffix; ++n)
    Plant("Full-" + std::to_string(n) + ".ulvpreset", "other");
  EXPECT_TRUE(Choose("Full").empty());
  std::string error;
  EXPECT_FALSE(WritePresetFile(kUserPresetFormat, Folder(), "Full", MakeState(8), error));
  // The message names the path without a suffix, since no suffixed path was chosen.
  EXPECT_EQ(error, "could not write " + (Folder() / "Full.ulvpreset").string());
  PresetEntry entry;
  // Reading the first file back shows that the refused save did not fall back to overwriting it.
  ASSERT_TRUE(ReadPresetFile(kUserPresetFormat, Folder() / "Full.ulvpreset", entry, error));
  EXPECT_EQ(entry.name, "other");
}

TEST_F(PresetFolder, ListsReadablePresetsSortedWithATieBreakOnThePath)
{
  EXPECT_TRUE(ListPresets(kUserPresetFormat, Folder()).empty()); // no folder yet
  std::string error;
  ASSERT_TRUE(WritePresetFile(kUserPresetFormat, Folder(), "Warm", MakeState(152), error)) << error;
  Plant("z.ulvpreset", "Alpha");
  Plant("b.ulvpreset", "Al");
  // Planted in reverse, so the order of creation cannot pass for the tie break on the path.
  Plant("y2.ulvpreset", "Same");
  Plant("y1.ulvpreset", "Same");
  Plant("omega.ulvpreset", "\xCE\xA9");
  // With no stored name the listing shows the stem "noname" and sorts by that.
  Plant("noname.ulvpreset", "");
  // Not listed: other letter case, a bare extension, a folder, a preset in a
  // subfolder, a wrong header, an oversized file, a FIFO, a device link, a
  // dangling link and a leftover temporary file.
  Plant("upper.ULVPRESET", "Upper");
  // A name that is just a dot and letters has no extension in std::filesystem; the whole of it is
  // the stem.
  Plant(".ulvpreset", "Bare");
  fs::create_directories(Folder() / "dir.ulvpreset");
  Plant("sub/inner.ulvpreset", "Inner");
  WriteBytes(Folder() / "wrong.ulvpreset", "Ulvanto preset 2\nname=Wrong\nstate=AAAA\n");
  // Its header, name and state would all parse, so the size alone keeps it out.
  WriteBytes(Folder() / "big.ulvpreset",
             "Ulvanto preset 1\nname=Big\nstate=AAAA\npad=" + std::string(kMaxPresetFileBytes, 'x') + "\n");
  // (FIFOs and links only where the system makes them.)
  const fs::path fifo = Folder() / "fifo.ulvpreset";
  testsupport::PlantFifo(fifo);
  testsupport::PlantLink("/dev/zero", Folder() / "zero.ulvpreset");
  testsupport::PlantLink(root / "nowhere", Folder() / "dangling.ulvpreset");
  Plant("w.ulvpreset.partial", "Partial");
  // A link to a preset is listed like the file.
  Plant("../elsewhere.ulvpreset", "Linked");
  // The target lies beside the preset folder, not in it, so "Linked" can appear only through the
  // link.
  const bool linked = testsupport::PlantLink(dataHome / "Ulvanto" / "elsewhere.ulvpreset", Folder() / "link.ulvpreset");

  const auto list = WithoutBlockingOn(fifo, [&] { return ListPresets(kUserPresetFormat, Folder()); });
  std::vector<std::pair<std::string, std::string>> got;
  for (const PresetEntry& e : list)
  {
    EXPECT_FALSE(e.state.empty());
    got.emplace_back(e.name, e.path.filename().string());
  }
  // Names sort by byte value: 'W' (0x57) comes before 'n' (0x6E), and the two byte letter starting
  // with 0xCE comes last.
  std::vector<std::pair<std::string, std::string>> want = {
    {"Al", "b.ulvpreset"},          {"Alpha", "z.ulvpreset"},       {"Linked", "link.ulvpreset"},
    {"Same", "y1.ulvpreset"},       {"Same", "y2.ulvpreset"},       {"Warm", "Warm.ulvpreset"},
    {"noname", "noname.ulvpreset"}, {"\xCE\xA9", "omega.ulvpreset"}};
  // Without link support the "Linked" row, at index 2, cannot appear and is taken out of the
  // expected list.
  if (!linked)
    want.erase(want.begin() + 2);
  EXPECT_EQ(got, want);

  // A preset folder that is a file lists as empty.
  WriteBytes(root / "file", "x");
  EXPECT_TRUE(ListPresets(kUserPresetFormat, root / "file").empty());
  EXPECT_TRUE(ListFilesWithExtension(root / "missing", ".ulvpreset").empty());
}

TEST_F(PresetFolder, RemovesOnlyFilesAndSaysWhenNothingWent)
{
  Plant("Warm.ulvpreset", "Warm");
  std::string error;
  EXPECT_TRUE(RemovePresetFile(Folder() / "Warm.ulvpreset", error));
  EXPECT_FALSE(fs::exists(Folder() / "Warm.ulvpreset"));
  // The file is already gone, and that counts as a failure, so the caller can tell that nothing
  // was deleted.
  EXPECT_FALSE(RemovePresetFile(Folder() / "Warm.ulvpreset", error));
  EXPECT_EQ(error, "could not delete Warm.ulvpreset");
  fs::create_directories(Folder() / "Dir.ulvpreset");
  // The folder is empty, and std::filesystem's remove would delete it, so the type has to be
  // checked first.
  EXPECT_FALSE(RemovePresetFile(Folder() / "Dir.ulvpreset", error));
  EXPECT_EQ(error, "could not delete Dir.ulvpreset");
  EXPECT_TRUE(fs::is_directory(Folder() / "Dir.ulvpreset"));
}

} // namespace
