// The editor's number texts and the typed-number grammar.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "editor/controls/TypedValue.h"

using namespace orvessa::controls;
using namespace orvessa::controls::typed_value;

namespace {

// The UTF-8 bytes of U+2212, the typographic minus. The formatters write it and the parser takes
// it as well as the ASCII hyphen.
const std::string kMinus = "\xE2\x88\x92";

// The range is fixed for the whole table, so a number outside it comes back as the nearer limit:
// "100" gives 24.0.
std::optional<double> Parse(const std::string& s) { return ParseTypedValue(s.data(), s.size(), -24.0, 24.0); }

TEST(ParseTypedValue, TextsForARangeOfMinus24To24)
{
  struct Case
  {
    std::string text;
    std::optional<double> want;
  };
  // Reading stops at the first character that cannot continue the number, so "1.2.3" gives 1.2 and
  // "1k" gives 1.0, not 1000. A sign or a decimal mark alone holds no digit and gives no value.
  const Case cases[] = {
    {" -3.5 dB", -3.5},
    {kMinus + "2", -2.0},
    {"+1,5", 1.5},
    {",5", 0.5},
    {"5.", 5.0},
    {"- 4", -4.0},
    {"1.2.3", 1.2},
    {"7x", 7.0},
    {"1k", 1.0},
    {"100", 24.0},
    {"-100", -24.0},
    {kMinus + " 0,25dB", -0.25},
    {"", std::nullopt},
    {".", std::nullopt},
    {"-", std::nullopt},
    {"dB", std::nullopt},
    {"--3", std::nullopt},
    // The C locale's six white-space bytes, around the number.
    {"\t\n\v\f\r 6\t\n\v\f\r ", 6.0},
    // Not white space whatever the locale: NO-BREAK SPACE's bytes, a broken minus, two minus signs.
    {"\xC2\xA0"
     "3",
     std::nullopt},
    {"\xA0"
     "3",
     std::nullopt},
    {"\xE2\x88"
     "5",
     std::nullopt},
    {kMinus + kMinus + "3", std::nullopt},
  };
  auto check = [&] {
    for (const auto& c : cases)
    {
      const auto got = Parse(c.text);
      // Once both sides agree on having a value, testing `got` is enough to dereference both
      // below.
      ASSERT_EQ(got.has_value(), c.want.has_value()) << '"' << c.text << '"';
      if (got)
      {
        EXPECT_DOUBLE_EQ(*got, *c.want) << '"' << c.text << '"';
      }
    }
  };
  check();
  // A single-byte locale where bytes above 0x7F may be letters or spaces.
  if (std::setlocale(LC_ALL, "en_US.ISO-8859-1") || std::setlocale(LC_ALL, "C.UTF-8"))
  {
    check();
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    // Where neither locale is installed, the second pass is skipped.
    std::setlocale(LC_ALL, "C");
  }
}

TEST(ParseTypedValue, ReadsOnlyTheGivenLength)
{
  const char text[] = "12345";
  // Reading past the length would see 12345 and give the upper limit, 24, instead of 12.
  EXPECT_DOUBLE_EQ(*ParseTypedValue(text, 2, -24.0, 24.0), 12.0);
  EXPECT_FALSE(ParseTypedValue(text, 0, -24.0, 24.0));
  EXPECT_FALSE(ParseTypedValue(nullptr, 0, -24.0, 24.0));
}

TEST(NumberTexts, EqValueAndLevelMatchGain)
{
  struct EqCase
  {
    double v;
    std::string want;
  };
  // The sign follows the rounded number, so -0.049 loses its minus and reads "0.0".
  const EqCase eq[] = {{0.049, "0.0"},         {-0.049, "0.0"}, {1.26, "+1.3"},
                       {-3.0, kMinus + "3.0"}, {0.05, "+0.1"},  {12.0, "+12.0"}};
  for (const auto& c : eq)
  {
    iplug::WDL_String s;
    FormatEqValue(c.v, s);
    EXPECT_EQ(s.Str(), c.want) << c.v;
  }
  struct LmCase
  {
    float v;
    std::string want;
  };
  // Level Match differs from the EQ text at the halfway point: 0.05 reads "0.0 dB" here but "+0.1"
  // there.
  const LmCase lm[] = {{12.f, "+12.0 dB"}, {-3.f, kMinus + "3.0 dB"}, {0.05f, "0.0 dB"},
                       {-0.05f, "0.0 dB"}, {0.06f, "+0.1 dB"},        {-0.06f, kMinus + "0.1 dB"}};
  for (const auto& c : lm)
    EXPECT_EQ(FormatLevelMatchDb(c.v), c.want) << c.v;
}

} // namespace
