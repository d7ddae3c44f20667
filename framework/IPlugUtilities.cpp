/*
 * Converts text between UTF-8 and UTF-16 by way of code points. Malformed input does not stop a
 * conversion: a bad UTF-8 byte or a lone surrogate becomes U+FFFD and decoding goes on with the
 * next unit. CopyUtf8ToUtf16 builds on Utf8ToUtf16 and adds the limits of a fixed buffer.
 */
#include "framework/IPlugUtilities.h"

namespace iplug {

namespace {
void AppendUtf16(std::u16string& out, char32_t cp)
{
  if (cp >= 0x10000)
  {
    // Splits the remaining 20 bits into two halves: U+1F600 leaves 0xF600, which gives D83D and
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
  else
    out.push_back(static_cast<char16_t>(cp));
}

} // namespace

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
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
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

std::u16string Utf8ToUtf16(const std::string& s)
{
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n)
  {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80)
      cp = c;
    else if ((c >> 5) == 0x6)
      len = 2, cp = c & 0x1F;
    else if ((c >> 4) == 0xE)
      len = 3, cp = c & 0x0F;
    else if ((c >> 3) == 0x1E)
      len = 4, cp = c & 0x07;
    else
      len = 0;
    // A sequence cut off by the end of the text fails here, before its missing bytes could be
    // read.
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k)
    {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && len > 1)
    {
      // The smallest code point each length may encode. It rejects overlong forms: C0 80 decodes
      // to 0, which is below the 0x80 that two bytes require.
      static const char32_t minForLen[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < minForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        ok = false;
    }
    if (!ok)
    {
      AppendUtf16(out, 0xFFFD);
      // Only one byte is skipped, so a good character after a broken lead byte survives: E2 41
      // gives U+FFFD and then "A".
      i += 1;
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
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
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half of the pair has been used up as well.
      ++i;
    }
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

void CopyUtf8ToUtf16(const std::string& utf8, char16_t* dst, size_t capacity)
{
  if (!dst || capacity == 0)
    return;
  const std::u16string w = Utf8ToUtf16(utf8);
  // One unit is kept for the terminator: a capacity of 128 holds at most 127 units of text.
  size_t n = w.size() < capacity - 1 ? w.size() : capacity - 1;
  if (n > 0 && n < w.size() && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF)
    --n; // never cut a surrogate pair
  for (size_t i = 0; i < n; ++i)
    dst[i] = w[i];
  dst[n] = 0;
}

} // namespace iplug
