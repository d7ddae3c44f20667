#pragma once
// The system's own fonts, for the glyphs the editor's embedded fonts lack.
#include <filesystem>
#include <vector>

namespace iplug::platform {

// One face: its file and, in a font collection, its index.
struct FontFace
{
  std::filesystem::path file;
  int index = 0;
};

// Faces that draw CJK, symbols and other scripts, best first, found once per process
// (Linux: fontconfig; Windows: the Windows fonts folder). Empty when there are none.
// TrueType or OpenType faces only. Not for the audio thread.
const std::vector<FontFace>& FallbackFontFaces();

} // namespace iplug::platform
