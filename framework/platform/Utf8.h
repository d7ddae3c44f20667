#pragma once
// UTF-8 as the whole product handles it: where characters start and end, cutting
// text at a character, and the conversions to and from UTF-16 at the host's and the
// system's boundary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace iplug::platform {

inline bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the character at text[i] when its lead byte and all the continuation
// bytes it announces are there (its value unchecked); 0 otherwise.
size_t Utf8CharLength(std::string_view text, size_t i);
// Where the last character before byte `end` starts: its lead byte, or end - 1 when
// the bytes there are malformed, so that cutting there always shortens.
size_t Utf8LastCharStart(std::string_view text, size_t end);
// How much of text to keep for at most maxBytes without ending inside a character: a
// last character that is incomplete there goes whole, and so do continuation bytes
// at the end that no character claims.
size_t Utf8CutLength(std::string_view text, size_t maxBytes);
inline void CutUtf8(std::string& text, size_t maxBytes) { text.resize(Utf8CutLength(text, maxBytes)); }

// Appends the UTF-8 encoding of a code point (nothing for one beyond U+10FFFF).
void AppendUtf8(std::string& out, uint32_t codePoint);
// Every character in shortest form, none a surrogate or beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Each byte that does not start a valid character becomes U+FFFD; unpaired
// surrogates likewise the other way.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(const char16_t* utf16, size_t maxLen = std::u16string::npos);
inline std::string Utf16ToUtf8(const std::u16string& s) { return Utf16ToUtf8(s.c_str(), s.size()); }
// Copies UTF-8 text into a zero-terminated UTF-16 buffer of `capacity` units, never
// ending inside a surrogate pair.
void CopyUtf8ToUtf16(std::string_view utf8, char16_t* dst, size_t capacity);

#ifdef _WIN32
// The system's wide strings are UTF-16.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(const wchar_t* wide, size_t len);
#endif

} // namespace iplug::platform
