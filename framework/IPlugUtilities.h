#pragma once
// Text conversions at the host and operating-system boundary.
#include <cstdint>
#include <string>

namespace iplug {

// Appends the UTF-8 encoding of a code point (nothing for one beyond U+10FFFF).
void AppendUtf8(std::string& out, uint32_t codePoint);

// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const char16_t* utf16, size_t maxLen = std::u16string::npos);
inline std::string Utf16ToUtf8(const std::u16string& s) { return Utf16ToUtf8(s.c_str(), s.size()); }

// Copies UTF-8 text into a zero-terminated UTF-16 buffer of `capacity` units.
void CopyUtf8ToUtf16(const std::string& utf8, char16_t* dst, size_t capacity);

} // namespace iplug
