#pragma once
// Value types of the editor's drawing: rectangles, colours, blends, text styles,
// cursors and mouse modifiers. Geometry is in design pixels.
#include <algorithm>
#include <string>

namespace iplug {

struct IColor
{
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  // The same colour with another alpha (0..1 of full opacity).
  IColor WithOpacity(float alpha) const
  {
    return IColor(std::clamp(static_cast<int>(alpha * 255.f + 0.5f), 0, 255), R, G, B);
  }
  constexpr IColor WithAlpha(int a) const { return IColor(a, R, G, B); }
  constexpr bool operator==(const IColor&) const = default;
};

inline constexpr IColor COLOR_TRANSPARENT{0, 0, 0, 0};
inline constexpr IColor COLOR_BLACK{255, 0, 0, 0};
inline constexpr IColor COLOR_WHITE{255, 255, 255, 255};

// A weight that multiplies the alpha of what is drawn.
struct IBlend
{
  float mWeight = 1.f;
  constexpr IBlend() = default;
  constexpr explicit IBlend(float weight) : mWeight(weight) {}
};

inline float BlendWeight(const IBlend* blend) { return blend ? std::clamp(blend->mWeight, 0.f, 1.f) : 1.f; }

struct IRECT
{
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  static constexpr IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  constexpr bool Empty() const { return !(R > L && B > T); }
  // Half-open: the right and bottom edges are outside.
  constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  constexpr bool Contains(const IRECT& r) const { return r.L >= L && r.R <= R && r.T >= T && r.B <= B; }
  constexpr bool Intersects(const IRECT& r) const { return r.L < R && r.R > L && r.T < B && r.B > T; }

  IRECT Union(const IRECT& r) const
  {
    if (Empty())
      return r;
    if (r.Empty())
      return *this;
    return IRECT(std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B));
  }
  IRECT Intersect(const IRECT& r) const
  {
    IRECT i(std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B));
    return i.Empty() ? IRECT() : i;
  }
  // Grows by p on every side (shrinks for negative p).
  constexpr IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  constexpr IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(L + l, T + t, R + r, B + b); }
  constexpr IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  constexpr IRECT GetScaled(float s) const { return IRECT(L * s, T * s, R * s, B * s); }
  // A rectangle of size w x h with the same centre.
  constexpr IRECT GetCentredInside(float w, float h) const
  {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  constexpr bool operator==(const IRECT&) const = default;
};

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

struct IText
{
  float mSize = 14.f; // pixel height
  IColor mFGColor = COLOR_BLACK;
  std::string mFont = "Roboto-Regular";
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f; // degrees, clockwise
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;

  IText() = default;
  IText(float size, const IColor& color = COLOR_BLACK, const char* font = nullptr,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& entryBG = COLOR_WHITE, const IColor& entryFG = COLOR_BLACK)
    : mSize(size), mFGColor(color), mFont(font ? font : "Roboto-Regular"), mAlign(align), mVAlign(valign),
      mAngle(angle), mTextEntryBGColor(entryBG), mTextEntryFGColor(entryFG)
  {
  }
};

// Mouse cursors; the numbers are the framework's cursor ids.
enum class ECursor { ARROW = 0, HAND = 1, SIZENWSE = 2 };

struct IMouseMod
{
  bool L = false, R = false, S = false, C = false, A = false;
  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
    : L(l), R(r), S(s), C(c), A(a)
  {
  }
};

} // namespace iplug
