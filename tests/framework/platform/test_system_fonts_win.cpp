// The system's fallback faces on Windows: picked from the Windows fonts folder,
// one face for CJK (the first present), then the others that are there.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "framework/platform/SystemFonts.h"
#include "support/TestFiles.h"

using namespace iplug::platform;
namespace fs = std::filesystem;

TEST(SystemFontsWin, OneCjkFaceThenTheOthersFromTheFontsFolder)
{
  const fs::path root = testsupport::MakeTempDir("ulvanto-windir");
  ASSERT_FALSE(root.empty());
  fs::create_directories(root / "Fonts");
  for (const char* f : {"msgothic.ttc", "meiryo.ttc", "seguisym.ttf", "segoeui.ttf", "arial.ttf"})
    std::ofstream(root / "Fonts" / f) << "font";
  fs::create_directories(root / "Fonts" / "malgun.ttf"); // a folder, not a face
  ASSERT_TRUE(SetEnvironmentVariableW(L"WINDIR", root.wstring().c_str()));
  std::vector<std::string> names;
  for (const FontFace& f : FallbackFontFaces())
  {
    names.push_back(f.file.filename().string());
    EXPECT_EQ(f.file.parent_path(), root / "Fonts");
    EXPECT_EQ(f.index, 0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"meiryo.ttc", "seguisym.ttf", "segoeui.ttf"}));
  std::error_code ec;
  fs::remove_all(root, ec);
}
