/*
 * Converts bytes to Base64 text and back, three bytes to four characters of six bits each. Both
 * directions gather a group in the low 24 bits of an integer, first byte on top, and shift the
 * pieces out. Decoding fails on a length that is not a multiple of four and on a foreign
 * character.
 */
#include "presets/PresetFormat.h"

namespace orvessa::presets {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c)
{
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

} // namespace

std::string Base64Encode(const std::vector<uint8_t>& bytes)
{
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3)
  {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1)
  {
    // One byte fills two characters, the spare bits being zero: 0x4D gives 19 and 16, so "TQ==".
    const uint32_t v = uint32_t(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  }
  else if (rest == 2)
  {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

bool Base64Decode(const std::string& text, std::vector<uint8_t>& out)
{
  out.clear();
  if (text.size() % 4 != 0)
    return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t g = 0; g < text.size(); g += 4)
  {
    const bool last = g + 4 == text.size();
    int pads = 0;
    // Padding counts only at the end of the last group; any other '=' reaches DecodeChar and
    // fails, as in "T===".
    if (last && text[g + 3] == '=')
      pads = text[g + 2] == '=' ? 2 : 1;
    uint32_t v = 0;
    for (int k = 0; k < 4 - pads; ++k)
    {
      const int d = DecodeChar(text[g + k]);
      // On failure out may still hold the bytes of earlier groups.
      if (d < 0)
        return false;
      v |= uint32_t(d) << (18 - 6 * k);
    }
    out.push_back(uint8_t(v >> 16));
    if (pads < 2)
      out.push_back(uint8_t(v >> 8));
    if (pads < 1)
      out.push_back(uint8_t(v));
  }
  return true;
}

} // namespace orvessa::presets
