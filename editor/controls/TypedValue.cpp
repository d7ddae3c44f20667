/*
 * Turns gains into short texts and typed text back into numbers. Both formatters write the same
 * minus sign that the parser accepts, so a shown value can be put into a text field and read
 * again. The parser walks the bytes once, left to right, with a single index that never passes the
 * given length, and needs no terminator.
 */
#include "editor/controls/TypedValue.h"

#include <cmath>
#include <cstdio>

namespace orvessa::controls {

namespace {

constexpr const char* kMinus = "\xE2\x88\x92"; // U+2212 MINUS SIGN

// The C locale's white space, tested by value: the C library's test depends on
// the host's locale and is undefined for the bytes of UTF-8 characters.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string FormatLevelMatchDb(float gainDb)
{
  char buf[32];
  // The sign is printed separately and the number negated, so -3 becomes U+2212 and "3.0" with no
  // ASCII hyphen. The 0.05 limits keep a tiny gain from showing as a signed zero.
  if (gainDb < -0.05f)
    std::snprintf(buf, sizeof buf, "%s%.1f dB", kMinus, static_cast<double>(-gainDb));
  else if (gainDb > 0.05f)
    std::snprintf(buf, sizeof buf, "+%.1f dB", static_cast<double>(gainDb));
  else
    std::snprintf(buf, sizeof buf, "0.0 dB");
  return buf;
}

namespace typed_value {

void FormatEqValue(double valueDb, iplug::WDL_String& text)
{
  if (std::fabs(valueDb) < 0.05)
    text.Set("0.0");
  else if (valueDb > 0.0)
    text.SetFormatted(16, "+%.1f", valueDb);
  else
    text.SetFormatted(16, "%s%.1f", kMinus, -valueDb);
}

std::optional<double> ParseTypedValue(const char* text, size_t length, double minValue, double maxValue)
{
  if (!text)
    return std::nullopt;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  auto skipSpaces = [&] {
    while (i < length && IsSpace(s[i]))
      ++i;
  };
  skipSpaces();
  bool negative = false;
  // Takes at most one sign: in "--5" the second one stops the digit loop, so there is no number.
  if (i < length && (s[i] == '-' || s[i] == '+'))
    negative = s[i++] == '-';
  else if (length - i >= 3 && s[i] == 0xE2 && s[i + 1] == 0x88 && s[i + 2] == 0x92)
  {
    negative = true;
    i += 3;
  }
  skipSpaces();
  double value = 0.0;
  bool digits = false;
  for (; i < length && IsDigit(s[i]); ++i)
  {
    value = value * 10.0 + (s[i] - '0');
    digits = true;
  }
  // "-3,25 dB" builds 3, then 3.2, then 3.25, and is negated at the end. A comma is never a
  // thousands separator: "1,000" reads as 1. A lone "." has no digits and is refused.
  if (i < length && (s[i] == '.' || s[i] == ','))
  {
    ++i;
    double scale = 0.1;
    for (; i < length && IsDigit(s[i]); ++i)
    {
      value += (s[i] - '0') * scale;
      scale *= 0.1;
      digits = true;
    }
  }
  if (!digits)
    return std::nullopt;
  // Trailing text (a unit) is ignored.
  if (negative)
    value = -value;
  // Also catches a digit string so long that the value overflows to infinity.
  if (value > maxValue)
    value = maxValue;
  else if (value < minValue)
    value = minValue;
  return value;
}

} // namespace typed_value
} // namespace orvessa::controls
