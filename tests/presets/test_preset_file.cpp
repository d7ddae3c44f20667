// The preset file: exact bytes, the tolerant reader, base64, the atomic write.
#include <gtest/gtest.h>

#include <sstream>

#include "framework/platform/Utf8.h"
#include "presets/PresetFolder.h"
#include "presets/PresetFormat.h"
#include "PresetTestSupport.h"

namespace fs = std::filesystem;
using namespace orvessa::presets;
using presets_test::MakeState;
using presets_test::ReadBytes;
using presets_test::WriteBytes;

namespace {

// Gives each test its own data folder through TempDataHome. Folder() therefore has a meaning only
// inside a running test, after SetUp has chosen that folder.
class PresetFile : public presets_test::TempDataHome
{
protected:
  fs::path Folder() const { return UserPresetFolder(kUserPresetFormat); }

  // Parses text as the content of "x.ulvpreset".
  static bool Parse(const std::string& text, PresetEntry& entry, std::string& error)
  {
    // Parsing from memory involves no file, so entry.path stays empty; the name passed last serves
    // the error messages.
    std::istringstream in(text);
    return ParsePresetText(kUserPresetFormat, in, entry, error, "x.ulvpreset");
  }
};

// Built before main, so Base64Encode must not depend on globals that another source file
// initialises at run time.
const std::string kStateAbc = "state=" + Base64Encode({'a', 'b', 'c'});

TEST_F(PresetFile, WritesExactlyThreeLinesAndReadsThemBack)
{
  struct Case
  {
    std::string name;
    std::size_t stateBytes;
    std::size_t fileBytes;
    const char* fileName;
    std::string readName;
  };
  // A state chunk is 148 bytes plus the name's length.
  const Case cases[] = {{"", 148, 230, "Preset.ulvpreset", "Preset"}, {"Warm", 152, 238, "Warm.ulvpreset", "Warm"}};
  for (const Case& c : cases)
  {
    const std::vector<uint8_t> state = MakeState(c.stateBytes);
    std::string error;
    ASSERT_TRUE(WritePresetFile(kUserPresetFormat, Folder(), c.name, state, error)) << error;
    const fs::path file = Folder() / c.fileName;
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.size(), c.fileBytes);
    EXPECT_EQ(bytes, "Ulvanto preset 1\nname=" + c.name + "\nstate=" + Base64Encode(state) + "\n");
    // += appends to the file name without a separator, giving "Warm.ulvpreset.partial". The
    // writer's temporary file must be gone after a success.
    EXPECT_FALSE(fs::exists(fs::path(file) += ".partial"));

    PresetEntry entry;
    ASSERT_TRUE(ReadPresetFile(kUserPresetFormat, file, entry, error)) << error;
    // An empty name is written as an empty name line but stored as Preset.ulvpreset, so reading it
    // back yields the stem "Preset".
    EXPECT_EQ(entry.name, c.readName);
    EXPECT_EQ(entry.state, state);
    EXPECT_EQ(entry.path, file);
  }
}

TEST_F(PresetFile, LineEndsDoNotMatter)
{
  const std::string lf = "Ulvanto preset 1\nname=Warm\n" + kStateAbc + "\n";
  // Covers LF, CRLF, a last line without an end, and blank lines between and after the entries.
  const std::string texts[] = {
    lf, "Ulvanto preset 1\r\nname=Warm\r\n" + kStateAbc + "\r\n", "Ulvanto preset 1\nname=Warm\n" + kStateAbc,
    "Ulvanto preset 1\r\nname=Warm\r\n" + kStateAbc, "Ulvanto preset 1\n\n\nname=Warm\n\r\n" + kStateAbc + "\n\n"};
  for (const std::string& text : texts)
  {
    PresetEntry entry;
    std::string error;
    ASSERT_TRUE(Parse(text, entry, error)) << text;
    EXPECT_EQ(entry.name, "Warm");
    EXPECT_EQ(entry.state, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_TRUE(entry.path.empty());
  }
}

TEST_F(PresetFile, HeaderMustMatchExactly)
{
  // Near misses: a space at either end, a byte order mark, other letter case, another number. Of
  // "\r\r" just one is taken as part of the line end, so the other spoils the match.
  const std::string headers[] = {"Ulvanto preset 1 ",    "\xEF\xBB\xBFUlvanto preset 1",
                                 "ulvanto preset 1",     "ULVANTO PRESET 1",
                                 " Ulvanto preset 1",    "Ulvanto preset 2",
                                 "Ulvanto preset 1\r\r", ""};
  for (const std::string& header : headers)
  {
    PresetEntry entry;
    std::string error;
    EXPECT_FALSE(Parse(header + "\nname=Warm\n" + kStateAbc + "\n", entry, error)) << header;
    EXPECT_EQ(error, "not an Ulvanto preset: x.ulvpreset");
  }
  PresetEntry entry;
  std::string error;
  EXPECT_FALSE(Parse("", entry, error));
  EXPECT_EQ(error, "not an Ulvanto preset: x.ulvpreset");
  // A correct header gets past the first check, so the error changes to the one for a missing
  // state.
  EXPECT_FALSE(Parse("Ulvanto preset 1\n", entry, error));
  EXPECT_EQ(error, "the preset has no readable state: x.ulvpreset");
}

TEST_F(PresetFile, KeysAreExactAndTheLastLineDecides)
{
  // This encodes to "AQI=", so a value may itself hold '='; a line is split at its first one.
  const std::string good = Base64Encode({1, 2});
  struct Case
  {
    std::string body;
    bool ok;
    std::string name;
    std::vector<uint8_t> state;
  };
  // The last line of a key counts even when it is bad: a broken or empty state after a good one
  // fails the preset, while a good one after a broken one rescues it. Keys with a leading space or
  // other case are ignored. The empty names show that the text parser does not fall back to the
  // file's stem; ReadPresetFile does.
  const Case cases[] = {
    {"name=a=b\n" + kStateAbc, true, "a=b", {'a', 'b', 'c'}},
    {"name=First\nname=Second\n" + kStateAbc, true, "Second", {'a', 'b', 'c'}},
    {kStateAbc + "\nName=X\n name=Y\n=Z\nstate\nState=AAAA\n state=AAAA\nother=1", true, "", {'a', 'b', 'c'}},
    {"state=" + good + "\nstate=***=", false, "", {}},
    {"state=***=\nstate=" + good, true, "", {1, 2}},
    {kStateAbc + "\nstate=", false, "", {}},
    {"name=Warm", false, "", {}},
  };
  for (const Case& c : cases)
  {
    PresetEntry entry;
    std::string error;
    EXPECT_EQ(Parse("Ulvanto preset 1\n" + c.body + "\n", entry, error), c.ok) << c.body;
    if (c.ok)
    {
      EXPECT_EQ(entry.name, c.name) << c.body;
      EXPECT_EQ(entry.state, c.state) << c.body;
    }
    else
    {
      EXPECT_EQ(error, "the preset has no readable state: x.ulvpreset") << c.body;
    }
  }
}

TEST_F(PresetFile, NameFallsBackToTheStem)
{
  // Just the last extension is cut, so the inner dot survives, and the spaces around the second
  // stem are kept.
  const fs::path a = Folder() / "My.Warm preset.ulvpreset";
  const fs::path b = Folder() / " Spaced .ulvpreset";
  WriteBytes(a, "Ulvanto preset 1\n" + kStateAbc + "\n");
  WriteBytes(b, "Ulvanto preset 1\nname=\n" + kStateAbc + "\n");
  PresetEntry entry;
  std::string error;
  ASSERT_TRUE(ReadPresetFile(kUserPresetFormat, a, entry, error)) << error;
  EXPECT_EQ(entry.name, "My.Warm preset");
  // entry still holds the first preset, so this read must replace its name even though the name
  // line is empty.
  ASSERT_TRUE(ReadPresetFile(kUserPresetFormat, b, entry, error)) << error;
  EXPECT_EQ(entry.name, " Spaced ");
}

TEST(Base64, EncodesRfcVectors)
{
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors)
  {
    const std::vector<uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64Encode(bytes), encoded);
    // Starts with a stray byte, so a decoder that appended without clearing would fail, even on
    // the empty text.
    std::vector<uint8_t> back{9};
    ASSERT_TRUE(Base64Decode(encoded, back)) << encoded;
    EXPECT_EQ(back, bytes);
  }
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i)
    all[i] = static_cast<uint8_t>(i);
  const std::string text = Base64Encode(all);
  // 256 bytes are 85 groups of three and one byte over, so 86 * 4 = 344 characters, the last group
  // padded with "==".
  EXPECT_EQ(text.size(), 344u);
  EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
  std::vector<uint8_t> back;
  ASSERT_TRUE(Base64Decode(text, back));
  EXPECT_EQ(back, all);
}

TEST(Base64, DecodingIsStrict)
{
  // Wrong lengths, misplaced or excess padding, white space, and '-' from the URL-safe alphabet.
  // The last entry needs its explicit length, or the string would end before the zero byte.
  const std::string bad[] = {"Zm9",   "Zm9vY", "Zg==Zm9v", "Zm=v",  "Z===", "====",     "Zm9 ",
                             "Zm9v ", " Zm9v", "Zm9v\n",   "Zm9\r", "Zm-v", "Zm9v====", std::string("Zg=\0", 4)};
  for (const std::string& text : bad)
  {
    std::vector<uint8_t> out;
    EXPECT_FALSE(Base64Decode(text, out)) << text;
  }
  // Bits past the last whole byte are not checked.
  std::vector<uint8_t> out;
  // 'Z' is 011001 and 'h' is 100001: the first eight bits make 01100110, 'f', and the remaining
  // 0001 is dropped. The encoder's own form, "Zg==", has zeros there.
  ASSERT_TRUE(Base64Decode("Zh==", out));
  EXPECT_EQ(out, (std::vector<uint8_t>{'f'}));
}

TEST_F(PresetFile, NameLineBreaksBecomeSpacesButNotInTheFileName)
{
  std::string error;
  ASSERT_TRUE(WritePresetFile(kUserPresetFormat, Folder(), "Two\nLines\rHere", MakeState(8), error)) << error;
  const std::string bytes = ReadBytes(Folder() / "Two-Lines-Here.ulvpreset");
  EXPECT_EQ(bytes.substr(0, 37), "Ulvanto preset 1\nname=Two Lines Here\n");
}

TEST_F(PresetFile, WriteCreatesTheFolderAndReplacesWhole)
{
  const fs::path folder = root / "a" / "b" / "Presets";
  std::string error;
  ASSERT_TRUE(WritePresetFile(kUserPresetFormat, folder, "Warm", MakeState(400), error)) << error;
  // The second state is much shorter, so any tail left from the first file would show in the
  // comparison.
  ASSERT_TRUE(WritePresetFile(kUserPresetFormat, folder, "Warm", MakeState(5), error)) << error;
  EXPECT_EQ(ReadBytes(folder / "Warm.ulvpreset"),
            "Ulvanto preset 1\nname=Warm\nstate=" + Base64Encode(MakeState(5)) + "\n");
  // A single entry also proves that no partial file stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(PresetFile, FailedWritesReportTheTargetAndLeaveNoPartial)
{
  std::string error;
  // The parent is a file.
  WriteBytes(root / "plain", "x");
  const fs::path underFile = root / "plain" / "Warm.ulvpreset";
  EXPECT_FALSE(WriteFileViaPartial(underFile, "data", error));
  EXPECT_EQ(error, "could not write " + underFile.string());

  // The target is a folder: the rename fails.
  const fs::path dirTarget = root / "Dir.ulvpreset";
  // The target is a folder with something in it, so a file cannot be renamed over it. The partial
  // file is already written by then and has to be removed again.
  fs::create_directories(dirTarget / "inside");
  error.clear();
  EXPECT_FALSE(WriteFileViaPartial(dirTarget, "data", error));
  EXPECT_EQ(error, "could not write " + dirTarget.string());
  EXPECT_FALSE(fs::exists(root / "Dir.ulvpreset.partial"));

  // No folder, or a relative one, never writes relative to the working folder.
  const fs::path cwd = fs::current_path();
  // A stray relative write would now land in root, where the last two checks look for it. The
  // working folder belongs to the whole process, so the checks up to its restoring must stay
  // EXPECT: a failing ASSERT would return with it still changed.
  fs::current_path(root);
  EXPECT_FALSE(WritePresetFile(kUserPresetFormat, fs::path(), "Warm", MakeState(8), error));
  EXPECT_EQ(error, "could not write Warm.ulvpreset");
  EXPECT_FALSE(WritePresetFile(kUserPresetFormat, "rel", "Warm", MakeState(8), error));
  EXPECT_FALSE(WriteFileViaPartial("Warm.ulvpreset", "data", error));
  EXPECT_EQ(error, "could not write Warm.ulvpreset");
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(root / "Warm.ulvpreset"));
  EXPECT_FALSE(fs::exists(root / "rel"));
}

TEST_F(PresetFile, PlantedLinkAtThePartialNameIsNotWrittenThrough)
{
  fs::create_directories(Folder());
  const fs::path victim = root / "victim.txt";
  WriteBytes(victim, "keep me");
  const fs::path partial = Folder() / "Warm.ulvpreset.partial";
  if (!testsupport::PlantLink(victim, partial))
    GTEST_SKIP() << "the system makes no symbolic links here";
  // A link to nothing is a case of its own: opening it for writing would create the file it names.
  const fs::path dangling = Folder() / "Cold.ulvpreset.partial";
  ASSERT_TRUE(testsupport::PlantLink(root / "nowhere", dangling));

  std::string error;
  ASSERT_TRUE(WritePresetFile(kUserPresetFormat, Folder(), "Warm", MakeState(10), error)) << error;
  ASSERT_TRUE(WritePresetFile(kUserPresetFormat, Folder(), "Cold", MakeState(10), error)) << error;
  EXPECT_EQ(ReadBytes(victim), "keep me");
  EXPECT_FALSE(fs::exists(root / "nowhere"));
  // symlink_status looks at the link itself. Plain exists follows it and would report the dangling
  // one as absent even if it were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
  // The partial file is renamed into place, so a link left at that name would have become the
  // preset itself.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder() / "Warm.ulvpreset")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder() / "Cold.ulvpreset")));
}

TEST_F(PresetFile, ReadsOnlySmallRegularFiles)
{
  fs::create_directories(Folder());
  // A valid preset padded with an unknown key to exactly the cap, then one more byte.
  const std::string head = "Ulvanto preset 1\n" + kStateAbc + "\npad=";
  const fs::path atCap = Folder() / "cap.ulvpreset";
  const fs::path overCap = Folder() / "over.ulvpreset";
  // The 1 taken off is the closing line feed, which brings the file to exactly
  // kMaxPresetFileBytes. The next line leaves it out and so ends one byte over.
  WriteBytes(atCap, head + std::string(kMaxPresetFileBytes - head.size() - 1, 'x') + "\n");
  WriteBytes(overCap, head + std::string(kMaxPresetFileBytes - head.size(), 'x') + "\n");
  ASSERT_EQ(fs::file_size(atCap), kMaxPresetFileBytes);

  // Where the system has no FIFOs or links, these two stay missing files.
  const fs::path fifo = Folder() / "fifo.ulvpreset";
  testsupport::PlantFifo(fifo);
  const fs::path device = Folder() / "zero.ulvpreset";
  // This device never runs out of data, so a reader without a limit would not finish.
  testsupport::PlantLink("/dev/zero", device);
  const fs::path dir = Folder() / "dir.ulvpreset";
  fs::create_directory(dir);

  PresetEntry entry;
  std::string error;
  EXPECT_TRUE(ReadPresetFile(kUserPresetFormat, atCap, entry, error)) << error;
  for (const fs::path& p : {overCap, fifo, device, dir, Folder() / "missing.ulvpreset"})
  {
    // Opening a FIFO to read normally waits for a writer, so the read runs on a second thread. The
    // captured references stay valid because the helper waits for the result before it returns.
    EXPECT_FALSE(
      presets_test::WithoutBlockingOn(fifo, [&] { return ReadPresetFile(kUserPresetFormat, p, entry, error); }))
      << p;
    // Too large, not a regular file and missing all give the same message, with just the file name
    // in it.
    EXPECT_EQ(error, "not an Ulvanto preset: " + p.filename().string());
  }
  // The writer refuses a file the reader would refuse.
  EXPECT_FALSE(
    WritePresetFile(kUserPresetFormat, Folder(), std::string(kMaxPresetFileBytes, 'n'), MakeState(8), error));
  EXPECT_EQ(error.rfind("could not write ", 0), 0u);
}

TEST(PresetPaths, Utf8ConversionIsLenient)
{
  // The framework's conversion, which the preset paths use on Windows.
  using iplug::platform::Utf16ToUtf8;
  using iplug::platform::Utf8ToUtf16;
  // One character each of one, two, three and four bytes; the last becomes a surrogate pair in
  // UTF-16.
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"), u"a\u00E9\u20AC\U0001F3B9");
  EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u20AC\U0001F3B9"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9");
  // Stray continuation, cut sequence, overlong form, surrogate code point.
  EXPECT_EQ(Utf8ToUtf16("\x80x\xE2\x82"), u"\uFFFDx\uFFFD\uFFFD");
  // Each rejected byte gives its own U+FFFD, not one per sequence: two for the overlong form and
  // three for the surrogate.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  const std::string raw = "\xFF\x01name\x80";
#if defined(_WIN32)
  // Paths are UTF-16 here: stray bytes become U+FFFD on the way in.
  EXPECT_EQ(PathToUtf8(PathFromUtf8(raw)), "\xEF\xBF\xBD\x01name\xEF\xBF\xBD");
#else
  // Here paths are bytes: any name survives the round trip.
  EXPECT_EQ(PathToUtf8(PathFromUtf8(raw)), raw);
#endif
}

} // namespace
