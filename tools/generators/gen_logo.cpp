// Writes resources/ulvanto-lockup.svg, the editor's logo: a round mark (a ring with
// three meter bars under a ceiling line) beside the word ULVANTO in Roboto
// Condensed Bold outlines, 312.41 x 64 units.
//
//   cmake --build build --target gen_logo
//   ./build/tools/gen_logo [RobotoCondensed-Bold.ttf] > resources/ulvanto-lockup.svg
//
// The glyph outlines are the font's quadratic contours, written as M, L, Q and Z;
// their outer and inner contours run opposite ways, so the nonzero rule keeps the
// counters of O and A open.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#ifndef __clang__ // gcc only; clang would warn of an unknown option
#pragma GCC diagnostic ignored "-Wuseless-cast"
#endif
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

constexpr double kWidth = 312.41, kHeight = 64.0;
constexpr double kTextLeft = 80.0;  // the word starts after the mark and a gap
constexpr double kCapHeight = 40.0; // the word's capitals, centred on the mark
constexpr const char* kWord = "ULVANTO";

std::string Num(double v)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
  std::string s = buf;
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.')
    s.pop_back();
  return s;
}

// Appends one path command with its numbers, pairs separated by spaces.
void Cmd(std::string& d, char cmd, std::initializer_list<double> v)
{
  d += cmd;
  size_t i = 0;
  for (double x : v)
  {
    if (i++ > 0)
      d += ' ';
    d += Num(x);
  }
}

// A circle as four cubic arcs; clockwise on screen unless reversed.
std::string Circle(double cx, double cy, double r, bool reversed)
{
  const double k = 0.5522847498 * r;
  const double s = reversed ? -1.0 : 1.0;
  std::string d;
  Cmd(d, 'M', {cx, cy - r});
  Cmd(d, 'C', {cx + s * k, cy - r, cx + s * r, cy - k, cx + s * r, cy});
  Cmd(d, 'C', {cx + s * r, cy + k, cx + s * k, cy + r, cx, cy + r});
  Cmd(d, 'C', {cx - s * k, cy + r, cx - s * r, cy + k, cx - s * r, cy});
  Cmd(d, 'C', {cx - s * r, cy - k, cx - s * k, cy - r, cx, cy - r});
  d += 'Z';
  return d;
}

std::string Rect(double l, double t, double r, double b)
{
  std::string d;
  Cmd(d, 'M', {l, t});
  Cmd(d, 'H', {r});
  Cmd(d, 'V', {b});
  Cmd(d, 'H', {l});
  d += 'Z';
  return d;
}

std::vector<unsigned char> ReadFile(const char* path)
{
  std::vector<unsigned char> data;
  if (FILE* f = std::fopen(path, "rb"))
  {
    unsigned char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
      data.insert(data.end(), buf, buf + n);
    std::fclose(f);
  }
  return data;
}

} // namespace

int main(int argc, char** argv)
{
  const char* fontPath = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf";
  const std::vector<unsigned char> font = ReadFile(fontPath);
  stbtt_fontinfo info;
  if (font.empty() || !stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0)))
  {
    std::fprintf(stderr, "cannot read the font %s\n", fontPath);
    return 1;
  }

  // Scale from the capital height; tracking so that the last letter ends at the edge.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBox(&info, 'H', &x0, &y0, &x1, &y1);
  const double scale = kCapHeight / y1;
  const std::string word = kWord;
  std::vector<int> glyphs;
  for (char c : word)
    glyphs.push_back(stbtt_FindGlyphIndex(&info, c));
  double pen = 0.0;
  std::vector<double> origins;
  double inkLeft = 0.0, inkRight = 0.0;
  for (size_t i = 0; i < glyphs.size(); ++i)
  {
    if (i > 0)
      pen += stbtt_GetGlyphKernAdvance(&info, glyphs[i - 1], glyphs[i]);
    origins.push_back(pen);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyphs[i], &advance, &bearing);
    stbtt_GetGlyphBox(&info, glyphs[i], &x0, &y0, &x1, &y1);
    if (i == 0)
      inkLeft = x0;
    inkRight = pen + x1;
    pen += advance;
  }
  const double tracking =
    ((kWidth - kTextLeft) / scale - (inkRight - inkLeft)) / static_cast<double>(glyphs.size() - 1);
  const double baseline = kHeight / 2 + kCapHeight / 2;

  std::string text;
  for (size_t i = 0; i < glyphs.size(); ++i)
  {
    const double ox = kTextLeft + (origins[i] - inkLeft + tracking * static_cast<double>(i)) * scale;
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetGlyphShape(&info, glyphs[i], &v);
    auto X = [&](double fx) { return ox + fx * scale; };
    auto Y = [&](double fy) { return baseline - fy * scale; };
    for (int k = 0; k < n; ++k)
    {
      if (v[k].type == STBTT_vmove)
      {
        if (k > 0)
          text += 'Z';
        Cmd(text, 'M', {X(v[k].x), Y(v[k].y)});
      }
      else if (v[k].type == STBTT_vline)
        Cmd(text, 'L', {X(v[k].x), Y(v[k].y)});
      else if (v[k].type == STBTT_vcurve)
        Cmd(text, 'Q', {X(v[k].cx), Y(v[k].cy), X(v[k].x), Y(v[k].y)});
      else if (v[k].type == STBTT_vcubic)
        Cmd(text, 'C', {X(v[k].cx), Y(v[k].cy), X(v[k].cx1), Y(v[k].cy1), X(v[k].x), Y(v[k].y)});
    }
    if (n > 0)
      text += 'Z';
    stbtt_FreeShape(&info, v);
  }

  // The mark: a ring (the inner circle runs the other way), a ceiling line and
  // three meter bars held under it.
  const std::string ring = Circle(32, 32, 30, false) + Circle(32, 32, 24, true);
  const std::string bars = Rect(20, 20, 44, 23) + Rect(21, 30, 27, 46) + Rect(29, 26, 35, 46) + Rect(37, 34, 43, 46);

  std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::printf("<!-- Written by tools/generators/gen_logo.cpp; do not edit. -->\n");
  std::printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%s\" height=\"%s\" viewBox=\"0 0 %s %s\">\n",
              Num(kWidth).c_str(), Num(kHeight).c_str(), Num(kWidth).c_str(), Num(kHeight).c_str());
  std::printf("<g fill=\"#fafafa\" fill-opacity=\"0.42\">\n");
  std::printf("<path d=\"%s\"/>\n", ring.c_str());
  std::printf("<path d=\"%s\"/>\n", bars.c_str());
  std::printf("<path d=\"%s\"/>\n", text.c_str());
  std::printf("</g>\n</svg>\n");
  return 0;
}
