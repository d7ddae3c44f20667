#include "framework/platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace iplug::platform {

namespace {

// One character of each script or symbol block a preset or track name may hold; the
// face that fontconfig prefers for each, in this order, becomes a fallback.
constexpr FcChar32 kProbes[] = {
  0x65E5, // 日, CJK ideographs
  0x3042, // あ, kana
  0xD55C, // 한, Hangul
  0x2713, // ✓, dingbats
  0x2605, // ★, symbols
  0x05D0, // א, Hebrew
  0x0639, // ع, Arabic
  0x0915, // क, Devanagari
  0x0E01, // ก, Thai
};

// The formats NanoVG's rasteriser reads.
bool Readable(FcPattern* font)
{
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format)
    return false;
  const char* f = reinterpret_cast<const char*>(format);
  return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

// The first readable face, in fontconfig's order for a sans-serif face, that has c.
bool FaceFor(FcConfig* config, FcChar32 c, FontFace& out)
{
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, c);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  bool found = false;
  for (int i = 0; sorted && i < sorted->nfont && !found; ++i)
  {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, c) ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file || !Readable(font))
      continue;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    out.file = reinterpret_cast<const char*>(file);
    out.index = index & 0xFFFF; // the upper bits name a variable font's instance
    found = true;
  }
  if (sorted)
    FcFontSetDestroy(sorted);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  return found;
}

} // namespace

const std::vector<FontFace>& FallbackFontFaces()
{
  static const std::vector<FontFace> faces = [] {
    std::vector<FontFace> out;
    // A configuration of our own: the host's fontconfig state stays as it is.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
      return out;
    for (const FcChar32 c : kProbes)
    {
      FontFace face;
      if (FaceFor(config, c, face) && std::none_of(out.begin(), out.end(), [&](const FontFace& f) {
            return f.file == face.file && f.index == face.index;
          }))
        out.push_back(face);
    }
    FcConfigDestroy(config);
    return out;
  }();
  return faces;
}

} // namespace iplug::platform
