/*
 * Checks the JSON reader and the string quoter against tables of texts with known outcomes, then
 * against generated input. Most reader tests hand a text to Parse, which yields an empty optional
 * for a rejected document, and then inspect the kind and payload of the value returned. The quoter
 * is tested on exact output and by a round trip over random bytes. Random cases use fixed seeds,
 * so a failing case comes back on the next run. The tests share no data, but one changes the
 * process-wide locale and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>
#include <string>

#include "updates/Json.h"
#include "updates/JsonFuzzCheck.h"

namespace {

using namespace orvessa::json;

// Wraps the inner text in the given number of arrays, so Nested(2, "1") gives [[1]].
std::string Nested(int levels, const std::string& inner)
{
  return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
}

TEST(JsonReader, AcceptsAndRejectsDocumentsAsTheGrammarSays)
{
  struct Case
  {
    std::string text;
    bool parses;
    // Compared only when the text parses; the kNull on rejected rows is a filler.
    EKind kind;
  };
  // The nesting rows fix the depth limit: a value may have at most eight containers around it.
  // Nested(9, "") passes because its innermost array has eight around it, while the 1 in Nested(9,
  // "1") has nine and fails. Objects count the same way as arrays.
  const Case cases[] = {
    {"", false, kNull},
    {" \t\r\n", false, kNull},
    {" {} ", true, kObject},
    {"{} x", false, kNull},
    {"\xEF\xBB\xBF{}", false, kNull}, // byte-order mark
    {"\f{}", false, kNull},           // form feed is no whitespace
    {"[1,]", false, kNull},
    {"[,1]", false, kNull},
    {"{\"a\":1,}", false, kNull},
    {"{,}", false, kNull},
    {"{\"a\" 1}", false, kNull},
    {"{1:2}", false, kNull},
    {"{\"a\":1 \"b\":2}", false, kNull},
    {"[1 2]", false, kNull},
    {"[\"a\"", false, kNull},
    {"{\"a\":", false, kNull},
    {"true", true, kBool},
    {"false", true, kBool},
    {"null", true, kNull},
    {"TRUE", false, kNull},
    {"nul", false, kNull},
    {"tru", false, kNull},
    {"truex", false, kNull},
    {"[truex]", false, kNull},
    {"\"abc\"", true, kString},
    {"\"a\tb\"", false, kNull},
    {"\"a\nb\"", false, kNull},
    {"\"abc", false, kNull},
    {"\"\\x\"", false, kNull},
    {"\"\\", false, kNull},
    {Nested(8, "1"), true, kArray},
    {Nested(9, "1"), false, kNull},
    {Nested(9, ""), true, kArray},
    {Nested(10, ""), false, kNull},
    {"{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":{\"f\":{\"g\":{\"h\":1}}}}}}}}", true, kObject},
    {"{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":{\"f\":{\"g\":{\"h\":{}}}}}}}}}", true, kObject},
    {"{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":{\"f\":{\"g\":{\"h\":{\"i\":1}}}}}}}}}}", false, kNull},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    const auto v = Parse(c.text);
    ASSERT_EQ(v.has_value(), c.parses);
    if (v)
    {
      EXPECT_EQ(v->kind, c.kind);
    }
  }
  // The table compares kinds only, and both literals are kBool, so the payload is checked here.
  EXPECT_TRUE(Parse("true")->boolean);
  EXPECT_FALSE(Parse("false")->boolean);
}

TEST(JsonReader, NumbersFollowTheJsonGrammar)
{
  // Numbers outside the range of a double are not syntax errors: too large becomes infinity with
  // its sign, too small becomes zero. The last row has a zero mantissa, so its huge exponent must
  // not turn it into an overflow.
  const std::pair<const char*, double> good[] = {
    {"0", 0.0},          {"-0", -0.0},           {"0.5", 0.5},    {"1e5", 1e5},
    {"1E+05", 1e5},      {"-12.5e-3", -12.5e-3}, {"1e3", 1000.0}, {"123456789012", 123456789012.0},
    {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL},  {"1e-400", 0.0}, {"0.000e999999999999999999", 0.0},
  };
  for (const auto& [text, value] : good)
  {
    SCOPED_TRACE(text);
    const auto v = Parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->kind, kNumber);
    EXPECT_EQ(v->number, value);
    // -0.0 == 0.0 holds, so the comparison above cannot tell "-0" from "0"; the sign bit can.
    EXPECT_EQ(std::signbit(v->number), std::signbit(value));
  }
  for (const char* text : {"01", "1.", ".5", "+1", "1e", "1e+", "- 1", "-", "NaN", "Infinity", "0x10", "1.e3"})
  {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Parse(text).has_value());
  }
}

TEST(JsonReader, NumbersIgnoreTheProcessLocale)
{
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = old ? old : "C";
  const char* comma = nullptr;
  // Locale names differ between systems. A name that is not installed returns null and leaves the
  // locale as it was.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
    if ((comma = std::setlocale(LC_NUMERIC, name)) != nullptr)
      break;
  if (!comma)
    GTEST_SKIP() << "no locale with a decimal comma installed";
  const auto v = Parse("[0.5,-12.5e-3]");
  // Restored before the first assertion, since a failing ASSERT returns at once and would leave
  // the decimal comma to later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->array[0].number, 0.5);
  EXPECT_EQ(v->array[1].number, -12.5e-3);
}

TEST(JsonReader, StringEscapesDecodeToUtf8)
{
  // The surrogate pair combines as 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8.
  const std::pair<std::string, std::string> good[] = {
    {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
    {R"("\u00e9")", "\xC3\xA9"},
    {R"("\u20AC")", "\xE2\x82\xAC"},
    {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
    {R"("\u0000")", std::string(1, '\0')},
    {"\"\xFF\xFE raw\"", "\xFF\xFE raw"}, // bytes pass unvalidated
  };
  for (const auto& [text, bytes] : good)
  {
    SCOPED_TRACE(text);
    const auto v = Parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->string, bytes);
  }
  // A high surrogate needs a low one directly after it, a low one cannot stand alone, and each
  // escape needs four hex digits.
  for (const char* text : {R"("\ud83d")", R"("\ud83dx")", R"("\ud83d\u0041")", R"("\ude00")", R"("\u12G4")",
                           R"("\u12")", R"("\ud83d\ude0")"})
  {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Parse(text).has_value());
  }
}

TEST(JsonReader, DuplicateKeysAreKeptAndFindTakesTheFirst)
{
  const auto v = Parse(R"({"a":1,"b":"x","a":2})");
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->object.size(), 3u);
  EXPECT_EQ(v->object[0].key, "a");
  EXPECT_EQ(v->object[2].value.number, 2.0);
  ASSERT_NE(v->Find("a"), nullptr);
  EXPECT_EQ(v->Find("a")->number, 1.0);
  EXPECT_EQ(v->Find("A"), nullptr);
  // Find on something other than an object gives null, as for a missing key.
  EXPECT_EQ(Parse("[1]")->Find("a"), nullptr);
}

TEST(JsonQuote, EscapesControlBytesAndKeepsTheRest)
{
  EXPECT_EQ(Quote(std::string("\x01\x7F", 2)), "\"\\u0001\x7F\"");
  EXPECT_EQ(Quote(std::string("a\"b\\c\nd\re\tf\x08\x1F/\xC3\xA9", 16)),
            "\"a\\\"b\\\\c\\nd\\re\\tf\\u0008\\u001f/\xC3\xA9\"");
  EXPECT_EQ(Quote(std::string(1, '\0')), "\"\\u0000\"");
}

TEST(JsonQuote, RoundTripsAnyBytes)
{
  std::mt19937 rng(12345);
  // Drawn as int because the standard distribution is not defined for char types. Length 0 covers
  // the empty string.
  std::uniform_int_distribution<int> byte(0, 255), length(0, 80);
  for (int i = 0; i < 3000; ++i)
  {
    std::string s(static_cast<size_t>(length(rng)), '\0');
    for (char& c : s)
      c = static_cast<char>(byte(rng));
    ASSERT_TRUE(testsupport::StringSurvivesQuote(s)) << "case " << i;
  }
}

// A bounded, deterministic stand-in for the fuzz target: mutations of valid
// documents must never break the reader's property.
TEST(JsonReader, MutatedDocumentsKeepTheReaderProperty)
{
  const std::string seeds[] = {
    R"({"ulvanto":{"version":"0.6.0","page":"/ulvanto#changes"},"x":[1,-2.5e3,true,null,"\u00e9\ud83d\ude00"]})",
    Nested(8, R"({"a":"b"})"),
    R"({"version":1,"checked_at":1700000000,"feed":"{\"a\":1}"})",
  };
  // Mostly characters with a meaning in JSON, so edits tend to hit the syntax, plus a control byte
  // and two bytes outside ASCII.
  const std::string alphabet = "{}[]\",:\\u0123456789abcdefABCDEF.eE+- \t\r\ntrufalsn\x01\x80\xFF";
  std::mt19937 rng(777);
  for (const std::string& seed : seeds)
  {
    for (int i = 0; i < 4000; ++i)
    {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(rng() % 4);
      // Erasing can empty the text, and the modulo below would then divide by zero.
      for (int e = 0; e < edits && !text.empty(); ++e)
      {
        const size_t at = rng() % text.size();
        const char c = alphabet[rng() % alphabet.size()];
        switch (rng() % 3)
        {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          // Removes one to three bytes; erase stops at the end of the text by itself.
          text.erase(at, 1 + rng() % 3);
          break;
        }
      }
      ASSERT_TRUE(
        testsupport::JsonReaderPropertyHolds(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        << text;
    }
  }
}

} // namespace
