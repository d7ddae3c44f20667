/*
 * Turns JSON text into a tree of Value nodes with one forward-moving cursor, and turns bytes back
 * into a JSON literal. Parse sets a Reader over the caller's string, and ParseDocument asks
 * ParseValue for one value and then insists that nothing but whitespace is left. ParseValue picks
 * the matcher from the first character and calls itself for nested containers. The methods share
 * pos, which is not put back on failure, so a false result has to end the whole parse.
 */
#include "updates/Json.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "framework/platform/Utf8.h"

namespace orvessa::json {
namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int HexValue(unsigned char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The value of a span that already matched the number grammar, independent of
// the process locale. Out of range gives what strtod gives: +-HUGE_VAL on
// overflow, +-0 on underflow.
double NumberValue(const char* begin, const char* end)
{
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
  // On a range error from_chars leaves v untouched, so v says nothing about the direction and the
  // digits are examined again below.
  if (ec == std::errc() && ptr == end)
    return v;

  // Out of range: decide by the decimal magnitude of the first nonzero digit.
  const bool negative = *begin == '-';
  const char* p = negative ? begin + 1 : begin;
  // Power of ten of the first nonzero digit: 250 gives 2, and 0.004 gives -3 because that digit is
  // the third after the point.
  long long magnitude = 0;
  bool seenNonzero = false;
  long long intDigits = 0;
  for (; p < end && IsDigit(static_cast<unsigned char>(*p)); ++p)
  {
    if (*p != '0')
      seenNonzero = true;
    if (seenNonzero)
      ++intDigits;
  }
  if (seenNonzero)
    magnitude = intDigits - 1;
  if (p < end && *p == '.')
  {
    ++p;
    long long k = 0;
    for (; p < end && IsDigit(static_cast<unsigned char>(*p)); ++p)
    {
      ++k;
      if (!seenNonzero && *p != '0')
      {
        seenNonzero = true;
        magnitude = -k;
      }
    }
  }
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E'))
  {
    ++p;
    bool expNegative = false;
    if (p < end && (*p == '+' || *p == '-'))
      expNegative = *p++ == '-';
    // The accumulator stops growing at 1000000000 while the digits are still consumed, so an
    // endless exponent cannot overflow long long.
    for (; p < end && IsDigit(static_cast<unsigned char>(*p)); ++p)
      if (exponent < 1000000000LL)
        exponent = exponent * 10 + (*p - '0');
    if (expNegative)
      exponent = -exponent;
  }
  const double big = std::numeric_limits<double>::infinity();
  // The sign of the sum is enough, since only values far outside the range of double get here:
  // 1e400 gives 0 + 400 and so infinity, while 0.001e-400 gives -3 - 400 and so zero.
  if (seenNonzero && magnitude + exponent > 0)
    return negative ? -big : big;
  return negative ? -0.0 : 0.0;
}

} // namespace

// The pointer leads into this node's own members, so it lasts only as long as the tree stays alive
// and unchanged.
const Value* Value::Find(const std::string& key) const
{
  if (kind != kObject)
    return nullptr;
  for (const Member& m : object)
    if (m.key == key)
      return &m.value;
  return nullptr;
}

std::optional<Value> Reader::ParseDocument()
{
  if (!text)
    return std::nullopt;
  Value v;
  if (!ParseValue(v, 0))
    return std::nullopt;
  SkipWhitespace();
  if (pos != text->size())
    return std::nullopt;
  return v;
}

void Reader::SkipWhitespace()
{
  const std::string& s = *text;
  while (pos < s.size())
  {
    const char c = s[pos];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      break;
    ++pos;
  }
}

// Does not look at what follows the word: "nullx" matches here and fails at the caller's check for
// a separator or the end of the text.
bool Reader::MatchLiteral(const char* word)
{
  const std::string& s = *text;
  for (const char* w = word; *w; ++w)
  {
    if (pos >= s.size() || s[pos] != *w)
      return false;
    ++pos;
  }
  return true;
}

// On false, out may be half filled and must be dropped. The depth limit admits nine nested empty
// arrays, at depths 0 to 8, but a number inside the ninth would stand at depth 9 and is refused.
bool Reader::ParseValue(Value& out, int depth)
{
  if (depth > kMaxDepth)
    return false;
  SkipWhitespace();
  const std::string& s = *text;
  if (pos >= s.size())
    return false;
  const char c = s[pos];
  switch (c)
  {
  case '{': {
    out.kind = kObject;
    ++pos;
    SkipWhitespace();
    // The empty object is settled before the loop because the loop demands a key on every round;
    // that also makes a trailing comma, as in {"a":1,}, an error.
    if (pos < s.size() && s[pos] == '}')
    {
      ++pos;
      return true;
    }
    for (;;)
    {
      SkipWhitespace();
      Member m;
      if (!ParseString(m.key))
        return false;
      SkipWhitespace();
      if (pos >= s.size() || s[pos++] != ':')
        return false;
      if (!ParseValue(m.value, depth + 1))
        return false;
      out.object.push_back(std::move(m));
      SkipWhitespace();
      if (pos >= s.size())
        return false;
      const char sep = s[pos++];
      if (sep == '}')
        return true;
      if (sep != ',')
        return false;
    }
  }
  case '[': {
    out.kind = kArray;
    ++pos;
    SkipWhitespace();
    if (pos < s.size() && s[pos] == ']')
    {
      ++pos;
      return true;
    }
    for (;;)
    {
      // A new element on each round matters: strings are appended to, and the false and null cases
      // rely on the defaults of a fresh Value.
      Value element;
      if (!ParseValue(element, depth + 1))
        return false;
      out.array.push_back(std::move(element));
      SkipWhitespace();
      if (pos >= s.size())
        return false;
      const char sep = s[pos++];
      if (sep == ']')
        return true;
      if (sep != ',')
        return false;
    }
  }
  case '"':
    out.kind = kString;
    return ParseString(out.string);
  case 't':
    out.kind = kBool;
    out.boolean = true;
    return MatchLiteral("true");
  case 'f':
    out.kind = kBool;
    return MatchLiteral("false");
  case 'n':
    return MatchLiteral("null");
  default:
    // Any other character ends up here, and ParseNumber refuses it unless it is a minus sign or a
    // digit.
    return ParseNumber(out);
  }
}

bool Reader::ParseNumber(Value& out)
{
  const std::string& s = *text;
  const std::size_t start = pos;
  auto digitAt = [&](std::size_t i) { return i < s.size() && IsDigit(static_cast<unsigned char>(s[i])); };
  if (pos < s.size() && s[pos] == '-')
    ++pos;
  if (!digitAt(pos))
    return false;
  // A leading zero stands alone: for 012 only the 0 is taken, and the 1 left behind fails in the
  // caller.
  if (s[pos] == '0')
    ++pos;
  else
    while (digitAt(pos))
      ++pos;
  if (pos < s.size() && s[pos] == '.')
  {
    ++pos;
    if (!digitAt(pos))
      return false;
    while (digitAt(pos))
      ++pos;
  }
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E'))
  {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
      ++pos;
    if (!digitAt(pos))
      return false;
    while (digitAt(pos))
      ++pos;
  }
  out.kind = kNumber;
  out.number = NumberValue(s.data() + start, s.data() + pos);
  return true;
}

bool Reader::ParseHex4(uint32_t& unit)
{
  const std::string& s = *text;
  // The first test keeps the unsigned subtraction from wrapping.
  if (pos > s.size() || s.size() - pos < 4)
    return false;
  unit = 0;
  for (int i = 0; i < 4; ++i)
  {
    const int h = HexValue(static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]));
    if (h < 0)
      return false;
    unit = (unit << 4) | static_cast<uint32_t>(h);
  }
  pos += 4;
  return true;
}

bool Reader::ParseString(std::string& out)
{
  const std::string& s = *text;
  if (pos >= s.size() || s[pos] != '"')
    return false;
  ++pos;
  while (pos < s.size())
  {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get refused as
    // control characters.
    const unsigned char c = static_cast<unsigned char>(s[pos++]);
    if (c == '"')
      return true;
    if (c < 0x20)
      return false;
    if (c != '\\')
    {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (pos >= s.size())
      return false;
    const char e = s[pos++];
    switch (e)
    {
    case '"':
      out.push_back('"');
      break;
    case '/':
      out.push_back('/');
      break;
    case '\\':
      out.push_back('\\');
      break;
    case 'b':
      out.push_back('\b');
      break;
    case 'f':
      out.push_back('\f');
      break;
    case 'n':
      out.push_back('\n');
      break;
    case 'r':
      out.push_back('\r');
      break;
    case 't':
      out.push_back('\t');
      break;
    case 'u': {
      uint32_t unit = 0;
      if (!ParseHex4(unit))
        return false;
      uint32_t cp = unit;
      if (unit >= 0xD800 && unit <= 0xDBFF)
      {
        if (s.size() - pos < 2 || s[pos] != '\\' || s[pos + 1] != 'u')
          return false;
        pos += 2;
        uint32_t low = 0;
        if (!ParseHex4(low) || low < 0xDC00 || low > 0xDFFF)
          return false;
        cp = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
      }
      else if (unit >= 0xDC00 && unit <= 0xDFFF)
      {
        // A low surrogate without a high one before it is no character.
        return false;
      }
      iplug::platform::AppendUtf8(out, cp);
      break;
    }
    default:
      return false;
    }
  }
  return false;
}

std::optional<Value> Parse(const std::string& text)
{
  Reader r{&text, 0};
  return r.ParseDocument();
}

std::string Quote(const std::string& text)
{
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char ch : text)
  {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c)
    {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20)
      {
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      }
      else
      {
        out.push_back(ch);
      }
    }
  }
  out.push_back('"');
  return out;
}

} // namespace orvessa::json
