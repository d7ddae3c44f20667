#include "framework/platform/SystemFonts.h"

#include <system_error>

#include "framework/platform/Platform.h"

namespace iplug::platform {

namespace {

// Faces that ship with Windows, in the order they are asked for a glyph: one for
// CJK (the first present), then Hangul, symbols and dingbats, Indic scripts, Thai,
// and Segoe UI for Hebrew, Arabic and the rest.
struct Candidate
{
  const char* file;
  bool cjk;
};
constexpr Candidate kCandidates[] = {
  {"meiryo.ttc", true},    {"msgothic.ttc", true}, {"YuGothR.ttc", true},   {"msyh.ttc", true},
  {"simsun.ttc", true},    {"malgun.ttf", false},  {"seguisym.ttf", false}, {"Nirmala.ttf", false},
  {"LeelawUI.ttf", false}, {"segoeui.ttf", false},
};

} // namespace

const std::vector<FontFace>& FallbackFontFaces()
{
  static const std::vector<FontFace> faces = [] {
    std::vector<FontFace> out;
    const std::optional<std::string> windir = GetEnv("WINDIR");
    const std::string root = windir && !windir->empty() ? *windir : std::string("C:\\Windows");
    const std::filesystem::path fonts = std::filesystem::path(std::u8string(root.begin(), root.end())) / u8"Fonts";
    bool haveCjk = false;
    for (const Candidate& c : kCandidates)
    {
      if (c.cjk && haveCjk)
        continue;
      const std::filesystem::path file = fonts / c.file;
      std::error_code ec;
      if (!std::filesystem::is_regular_file(file, ec))
        continue;
      out.push_back({file, 0});
      haveCjk = haveCjk || c.cjk;
    }
    return out;
  }();
  return faces;
}

} // namespace iplug::platform
