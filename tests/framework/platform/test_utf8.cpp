// The one UTF-8 module: cuts at characters of one to four bytes, malformed bytes,
// and the conversions both ways with their replacement characters.
#include <gtest/gtest.h>

#include <string>

#include "framework/platform/Utf8.h"

using namespace iplug::platform;

namespace {

// Runs the UTF-8 functions over tables of literal bytes and compares exact results. The cutting
// test sets a byte limit and expects a prefix that ends on a whole character. The lookups work by
// byte offset, and the conversions go to UTF-16 and back with U+FFFD for what cannot be converted.
// The three characters below supply the multi-byte lengths, so the expected counts follow from
// their sizes.
const std::string kE = "\xC3\xA9";            // é, two bytes
const std::string kEuro = "\xE2\x82\xAC";     // €, three bytes
const std::string kKeys = "\xF0\x9F\x8E\xB9"; // 🎹, four bytes

TEST(Utf8, CutsNeverEndInsideACharacter)
{
  struct Case
  {
    const char* what;
    std::string text;
    size_t maxBytes, kept;
  };
  // kept counts bytes, not characters. With a limit of 3, "a" and € (1 + 3 bytes) would end after
  // the second byte of the €, so the whole € goes and 1 byte is kept; a limit of 4 keeps it. The
  // end is checked even when the text is shorter than the limit, which is how the rows with 100
  // lose their stray bytes.
  const Case cases[] = {
    {"ASCII", "abc", 2, 2},
    {"nothing to cut", "a" + kEuro, 100, 4},
    {"before a two-byte character", "a" + kE, 2, 1},
    {"after a two-byte character", "a" + kE, 3, 3},
    {"one byte into a three-byte character", "a" + kEuro, 2, 1},
    {"two bytes into a three-byte character", "a" + kEuro, 3, 1},
    {"after a three-byte character", "a" + kEuro + "b", 4, 4},
    {"one byte into a four-byte character", "a" + kKeys, 2, 1},
    {"three bytes into a four-byte character", "a" + kKeys, 4, 1},
    {"after a four-byte character", "a" + kKeys, 5, 5},
    {"zero bytes", "abc", 0, 0},
    // A host's buffer may end inside a character: that character goes.
    {"ends inside a character", "ab\xE2\x82", 100, 2},
    {"ends in a lead byte", "ab\xF0", 100, 2},
    {"only continuation bytes", std::string(200, '\x80'), 80, 0},
    {"continuation bytes after ASCII", "a\x80\x80", 100, 1},
    {"a continuation byte after a whole character", kE + "\x80", 100, 2},
    {"continuation bytes no lead claims, before a whole character", "a" + kE + "\x80\x80\x80\x80\x80", 100, 3},
    {"a byte that never leads stays", "a\xF8", 100, 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8CutLength(c.text, c.maxBytes), c.kept);
    // CutUtf8 shortens its argument in place, so it works on a copy and must agree with the length
    // just checked.
    std::string s = c.text;
    CutUtf8(s, c.maxBytes);
    EXPECT_EQ(s, c.text.substr(0, c.kept));
  }
}

TEST(Utf8, CharactersAndWhereTheLastOneStarts)
{
  // The second argument is a byte offset; 0 means that no complete character starts there.
  EXPECT_EQ(Utf8CharLength("a", 0), 1u);
  EXPECT_EQ(Utf8CharLength(kE, 0), 2u);
  EXPECT_EQ(Utf8CharLength(kEuro, 0), 3u);
  EXPECT_EQ(Utf8CharLength(kKeys, 0), 4u);
  EXPECT_EQ(Utf8CharLength(kEuro, 1), 0u) << "a continuation byte";
  EXPECT_EQ(Utf8CharLength("\xE2\x82", 0), 0u) << "incomplete";
  EXPECT_EQ(Utf8CharLength("\xE2x\xAC", 0), 0u) << "interrupted";
  EXPECT_EQ(Utf8CharLength("\xF8\x80\x80\x80\x80", 0), 0u) << "no character is five bytes";
  EXPECT_EQ(Utf8CharLength("a", 1), 0u) << "past the end";

  // The second argument is where the text is taken to end. If no complete character ends there,
  // the answer is the last byte: an end of 3 leaves E2 82 after the "a" and gives 2. An end past
  // the text counts as its size, and empty text gives 0.
  EXPECT_EQ(Utf8LastCharStart("a" + kKeys, 5), 1u);
  EXPECT_EQ(Utf8LastCharStart("a" + kEuro, 3), 2u) << "incomplete: one byte back";
  EXPECT_EQ(Utf8LastCharStart("\x80\x80\x80\x80\x80", 5), 4u) << "no lead byte in reach";
  EXPECT_EQ(Utf8LastCharStart("ab", 100), 1u);
  EXPECT_EQ(Utf8LastCharStart("", 3), 0u);
}

TEST(Utf8, ToUtf16ReplacesEachByteThatStartsNoValidCharacter)
{
  struct Case
  {
    const char* what;
    std::string utf8;
    std::u16string utf16;
    bool valid;
  };
  // Each rejected byte gets its own U+FFFD, so ED A0 80 becomes three of them. The zero-byte row
  // passes explicit lengths because a bare literal would stop at the zero, and \xFF stands in a
  // literal of its own because the hex escape would otherwise swallow the "a".
  const Case cases[] = {
    {"one to four bytes", "a" + kE + kEuro + kKeys, u"a\u00E9\u20AC\U0001F3B9", true},
    {"the largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"a zero byte is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    {"a stray continuation byte and an incomplete character", "\x80x\xE2\x82", u"\uFFFDx\uFFFD\uFFFD", false},
    {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD", false},
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
    {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"a byte that never leads",
     "\xFF"
     "a",
     u"\uFFFDa", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(IsValidUtf8(c.utf8), c.valid);
    // Invalid rows cannot make the round trip: a replaced byte would come back as EF BF BD.
    if (c.valid && c.utf8.find('\0') == std::string::npos) // UTF-16 text ends at a zero
    {
      EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
  }
}

TEST(Utf8, FromUtf16ReplacesUnpairedSurrogates)
{
  // U+1F3B9 less 0x10000 is 0xF3B9: the upper bits 0x3C give D83C, the lower ten bits 0x3B9 give
  // DFB9.
  const char16_t pair[] = {0xD83C, 0xDFB9, 0};
  EXPECT_EQ(Utf16ToUtf8(pair), kKeys);
  EXPECT_EQ(Utf16ToUtf8(pair, 1), "\xEF\xBF\xBD") << "a pair cut by the length";
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  const char16_t stops[] = {'a', 0, 'b'};
  EXPECT_EQ(Utf16ToUtf8(stops, 3), "a") << "at the terminator";
  EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

TEST(Utf8, AppendEncodesEachLengthAndNothingBeyondTheLast)
{
  struct Case
  {
    uint32_t codePoint;
    std::string utf8;
  };
  // The rows sit on both sides of each change of length, such as 0x7FF (two bytes) and 0x800
  // (three).
  const Case cases[] = {{0x41, "A"},
                        {0x7F, "\x7F"},
                        {0x80, "\xC2\x80"},
                        {0x7FF, "\xDF\xBF"},
                        {0x800, "\xE0\xA0\x80"},
                        {0xFFFF, "\xEF\xBF\xBF"},
                        {0x10000, "\xF0\x90\x80\x80"},
                        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                        {0x110000, ""}};
  for (const Case& c : cases)
  {
    // The leading x shows that the function appends, and that 0x110000 leaves the string as it
    // was.
    std::string out = "x";
    AppendUtf8(out, c.codePoint);
    EXPECT_EQ(out, "x" + c.utf8) << std::hex << c.codePoint;
  }
}

TEST(Utf8, CopyToAUtf16BufferNeverSplitsAPair)
{
  // The size passed counts the terminator. "a" and the pair need 3 units plus the zero, so a size
  // of 3 drops the whole pair and 4 holds it all.
  char16_t buf[4] = {u'?', u'?', u'?', u'?'};
  CopyUtf8ToUtf16("a" + kKeys, buf, 3);
  EXPECT_EQ(std::u16string(buf), u"a");
  CopyUtf8ToUtf16("a" + kKeys, buf, 4);
  EXPECT_EQ(std::u16string(buf), u"a\U0001F3B9");
  CopyUtf8ToUtf16("abcdef", buf, 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
}

} // namespace
