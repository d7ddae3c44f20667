#pragma once
// Value types of the editor's drawing: rectangles, colours, blends, text styles,
// cursors and mouse modifiers. Geometry is in design pixels.
#include <algorithm>
#include <array>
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

enum class EAlign
{
  Near,
  Center,
  Far
};
enum class EVAlign
{
  Top,
  Middle,
  Bottom
};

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
  IText(float size, const IColor& color = COLOR_BLACK, const char* font = nullptr, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.f, const IColor& entryBG = COLOR_WHITE,
        const IColor& entryFG = COLOR_BLACK)
      : mSize(size), mFGColor(color), mFont(font ? font : "Roboto-Regular"), mAlign(align), mVAlign(valign),
        mAngle(angle), mTextEntryBGColor(entryBG), mTextEntryFGColor(entryFG)
  {
  }
};

// Mouse cursors; the numbers are the framework's cursor ids.
enum class ECursor
{
  ARROW = 0,
  HAND = 1,
  SIZENWSE = 2
};

struct IMouseMod
{
  bool L = false, R = false, S = false, C = false, A = false;
  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l), R(r), S(s), C(c), A(a)
  {
  }
};

// Virtual key codes of IKeyPress (letters and digits are their upper-case ASCII codes).
enum EVirtualKey
{
  kVK_NONE = 0,
  kVK_BACK = 0x08,
  kVK_TAB = 0x09,
  kVK_RETURN = 0x0D,
  kVK_ESCAPE = 0x1B,
  kVK_SPACE = 0x20,
  kVK_PRIOR = 0x21,
  kVK_NEXT = 0x22,
  kVK_END = 0x23,
  kVK_HOME = 0x24,
  kVK_LEFT = 0x25,
  kVK_UP = 0x26,
  kVK_RIGHT = 0x27,
  kVK_DOWN = 0x28,
  kVK_INSERT = 0x2D,
  kVK_DELETE = 0x2E,
};

// One key press: the text it types (UTF-8, empty for editing and modified keys),
// its virtual key and the modifiers.
struct IKeyPress
{
  std::string utf8;
  int VK = kVK_NONE;
  bool S = false, C = false, A = false;

  IKeyPress() = default;
  IKeyPress(const char* text, int vk, bool shift = false, bool ctrl = false, bool alt = false)
      : utf8(text ? text : ""), VK(vk), S(shift), C(ctrl), A(alt)
  {
  }
};

// Colour slots of a vector control's style.
enum EVColor
{
  kBG = 0, // background
  kFG,     // foreground: the handle
  kPR,     // pressed
  kFR,     // frame and pointer
  kHL,     // highlight on hover
  kSH,     // shadow
  kX1,     // extra 1: the value track
  kX2,
  kX3,
  kNumVColors
};

// How a vector control looks.
struct IVStyle
{
  std::array<IColor, kNumVColors> colors{
    COLOR_TRANSPARENT,        IColor(255, 200, 200, 200), IColor(255, 240, 240, 240),
    IColor(255, 70, 70, 70),  IColor(30, 255, 255, 255),  IColor(60, 0, 0, 0),
    IColor(255, 255, 120, 0), IColor(255, 0, 160, 80),    IColor(255, 0, 110, 200)};
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool hideCursor = false;
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  float widgetFrac = 1.f; // the widget's share of the control's width and height
  IText labelText{14.f, COLOR_BLACK, nullptr, EAlign::Center, EVAlign::Top};
  IText valueText{14.f, COLOR_BLACK, nullptr, EAlign::Center, EVAlign::Bottom};

  const IColor& GetColor(EVColor slot) const { return colors[static_cast<size_t>(slot)]; }
  IVStyle WithColor(EVColor slot, const IColor& color) const
  {
    IVStyle s = *this;
    s.colors[static_cast<size_t>(slot)] = color;
    return s;
  }
  IVStyle WithWidgetFrac(float frac) const
  {
    IVStyle s = *this;
    s.widgetFrac = std::clamp(frac, 0.f, 1.f);
    return s;
  }
  IVStyle WithDrawFrame(bool draw) const
  {
    IVStyle s = *this;
    s.drawFrame = draw;
    return s;
  }
  IVStyle WithDrawShadows(bool draw) const
  {
    IVStyle s = *this;
    s.drawShadows = draw;
    return s;
  }
  IVStyle WithShowLabel(bool show) const
  {
    IVStyle s = *this;
    s.showLabel = show;
    return s;
  }
  IVStyle WithShowValue(bool show) const
  {
    IVStyle s = *this;
    s.showValue = show;
    return s;
  }
};

} // namespace iplug
