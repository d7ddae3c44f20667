/*
 * Converts between UTF-8 and UTF-16 and finds character boundaries for cutting text and stepping
 * back through it. Bad input does not stop a conversion: each bad byte or lone surrogate becomes
 * U+FFFD. Utf8CharLength checks only the shape, a lead byte and its continuation bytes, while
 * DecodeAt also checks the value, so the boundary functions accept some sequences that IsValidUtf8
 * rejects.
 */
#include "framework/platform/Utf8.h"

namespace iplug::platform {

namespace {

// The length a lead byte announces; 0 for a continuation byte or one that never leads.
size_t LengthFromLead(unsigned char c)
{
  // The high bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 0xE, so three.
  return c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
}

// The last byte before end that is no continuation byte, within a character's reach
// (three continuation bytes); npos when there is none.
size_t LastLead(std::string_view text, size_t end)
{
  for (size_t i = end, back = 0; i > 0 && back < 4; ++back)
    if (!IsUtf8Continuation(static_cast<unsigned char>(text[--i])))
      return i;
  return std::string_view::npos;
}

// The code point of the valid character at text[i] and its length; length 0 when
// the bytes there are not one.
size_t DecodeAt(std::string_view text, size_t i, char32_t& cp)
{
  const size_t len = Utf8CharLength(text, i);
  if (len == 0)
    return 0;
  static constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The smallest value each length may hold. C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  static constexpr char32_t kMinForLen[5] = {0, 0, 0x80, 0x800, 0x10000};
  cp = static_cast<unsigned char>(text[i]) & kLeadBits[len];
  for (size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  if (cp < kMinForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
  if (cp >= 0x10000)
  {
    // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200, give
    // 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
  else
    out.push_back(static_cast<char16_t>(cp));
}

} // namespace

size_t Utf8CharLength(std::string_view text, size_t i)
{
  if (i >= text.size())
    return 0;
  const size_t n = LengthFromLead(static_cast<unsigned char>(text[i]));
  if (n == 0 || i + n > text.size())
    return 0;
  for (size_t k = 1; k < n; ++k)
    if (!IsUtf8Continuation(static_cast<unsigned char>(text[i + k])))
      return 0;
  return n;
}

size_t Utf8LastCharStart(std::string_view text, size_t end)
{
  end = end < text.size() ? end : text.size();
  if (end == 0)
    return 0;
  const size_t lead = LastLead(text, end);
  // The character must finish exactly at end; otherwise the last byte stands alone. Either way the
  // result is below end, so a loop stepping back finishes.
  return lead != std::string_view::npos && Utf8CharLength(text, lead) == end - lead ? lead : end - 1;
}

// With "a€" (61 E2 82 AC) and maxBytes 3, one continuation byte ends the cut and its lead E2
// announces three bytes, so the result is 1. An incomplete last character goes even when the text
// fits.
size_t Utf8CutLength(std::string_view text, size_t maxBytes)
{
  size_t end = maxBytes < text.size() ? maxBytes : text.size();
  for (;;)
  {
    size_t k = 0; // the continuation bytes at the end
    while (k < end && IsUtf8Continuation(static_cast<unsigned char>(text[end - 1 - k])))
      ++k;
    if (k == end)
      return 0;
    const size_t lead = end - 1 - k;
    const size_t announced = LengthFromLead(static_cast<unsigned char>(text[lead]));
    if (announced == k + 1 || (k == 0 && announced == 0))
      return end;
    if (announced > k + 1)
      return lead;
    end = lead + (announced > 0 ? announced : 1); // continuation bytes no character claims go
  }
}

// Surrogate values would be encoded as they are, so Utf16ToUtf8 replaces them first; from 0x110000
// up nothing is added.
void AppendUtf8(std::string& out, uint32_t c)
{
  if (c < 0x80)
    out += static_cast<char>(c);
  else if (c < 0x800)
  {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  else if (c < 0x10000)
  {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  else if (c < 0x110000)
  {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsValidUtf8(std::string_view text)
{
  char32_t cp = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len)
    if ((len = DecodeAt(text, i, cp)) == 0)
      return false;
  return true;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
  std::u16string out;
  // Enough for any input: no byte yields more than one unit, and four bytes yield at most two in a
  // valid character.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();)
  {
    char32_t cp = 0;
    const size_t len = DecodeAt(s, i, cp);
    AppendUtf16(out, len > 0 ? cp : 0xFFFD);
    i += len > 0 ? len : 1;
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* s, size_t maxLen)
{
  std::string out;
  if (!s)
    return out;
  for (size_t i = 0; i < maxLen && s[i]; ++i)
  {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxLen && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
    {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step skips the low
      // half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

void CopyUtf8ToUtf16(std::string_view utf8, char16_t* dst, size_t capacity)
{
  if (!dst || capacity == 0)
    return;
  const std::u16string w = Utf8ToUtf16(utf8);
  size_t n = w.size() < capacity - 1 ? w.size() : capacity - 1;
  // A cut inside a pair would leave a lone high surrogate, so that goes too: with capacity 2,
  // U+1F600 copies just the terminator.
  if (n > 0 && n < w.size() && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF)
    --n;
  for (size_t i = 0; i < n; ++i)
    dst[i] = w[i];
  dst[n] = 0;
}

#ifdef _WIN32
// The cast in WideToUtf8 and the unit by unit copy in Utf8ToWide rely on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Utf8ToWide(std::string_view utf8)
{
  const std::u16string w = Utf8ToUtf16(utf8);
  return std::wstring(w.begin(), w.end());
}

std::string WideToUtf8(const wchar_t* wide, size_t len)
{
  return Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide), len);
}
#endif

} // namespace iplug::platform
