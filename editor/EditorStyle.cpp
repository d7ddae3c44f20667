/*
 * Builds the text styles and the knob style that give the editor one look. Two local helpers
 * reduce a text style to size, colour, font and horizontal alignment; one of them adds the colours
 * of an editable field. The constructor fills the whole set once from the shared palette, so a
 * layout can pick styles by role instead of repeating numbers. The knob style is made separately
 * because it depends on an accent colour passed in.
 */
#include "editor/EditorStyle.h"

using iplug::EAlign;
using iplug::EVAlign;
using iplug::IColor;
using iplug::IText;

namespace {

// These names are font IDs: text drawn with them needs fonts loaded under exactly the same names.
constexpr const char* kRegular = "Roboto-Regular";
constexpr const char* kCondensedBold = "RobotoCondensed-Bold";
constexpr IColor kEntryBackground{255, 30, 30, 30};

IText Style(float size, const IColor& color, const char* font, EAlign align = EAlign::Center)
{
  return IText(size, color, font, align, EVAlign::Middle);
}

// A style whose text field is dark with white text.
IText EntryStyle(float size, const IColor& color)
{
  // The 0.f is the text angle. The last two colours apply only while the text is being edited.
  return IText(size, color, kRegular, EAlign::Center, EVAlign::Middle, 0.f, kEntryBackground, EditorPalette::kWhite);
}

} // namespace

// Near aligns left and Far right; styles naming neither are centred. The initializers follow the
// declaration order in the header, which is the order in which members are built. The dim colours
// are the same white at lower alpha, so how bright they look depends on what lies beneath.
EditorTextStyles::EditorTextStyles()
    : title(Style(25.f, EditorPalette::kWhite, kCondensedBold, EAlign::Near)),
      pill(Style(11.5f, EditorPalette::kWhite, kRegular)),
      levelMatchReadout(Style(12.f, EditorPalette::kWhite, kRegular, EAlign::Far)),
      logoFallback(Style(15.f, EditorPalette::kDim107, kCondensedBold, EAlign::Near)),
      status(Style(12.f, EditorPalette::kDim97, kRegular, EAlign::Far)),
      presetBar(EntryStyle(11.f, EditorPalette::kWhite)),
      sectionHeader(Style(19.f, EditorPalette::kWhite, kCondensedBold, EAlign::Near)),
      sectionPill(Style(11.f, EditorPalette::kWhite, kRegular)),
      meterCaption(Style(12.f, EditorPalette::kDim133, kRegular)),
      meterValue(Style(12.f, EditorPalette::kWhite, kRegular)),
      marks(Style(10.f, EditorPalette::kDim97, kRegular, EAlign::Far)),
      knobName(Style(13.5f, EditorPalette::kWhite, kRegular)),
      knobValue(Style(12.5f, EditorPalette::kDim133, kRegular)), valueEntry(EntryStyle(12.5f, EditorPalette::kWhite)),
      widthHeader(Style(12.f, EditorPalette::kDim133, kRegular, EAlign::Near)),
      widthValue(Style(12.f, EditorPalette::kWhite, kRegular, EAlign::Far)),
      widthMono(Style(11.f, EditorPalette::kDim133, kRegular, EAlign::Near)),
      note(Style(10.f, EditorPalette::kDim133, kRegular)),
      loudnessValue(Style(12.5f, EditorPalette::kWhite, kRegular, EAlign::Near)),
      loudnessMode(Style(10.f, EditorPalette::kDim133, kRegular, EAlign::Near))
{
}

// Only the kX1 colour varies between knobs. Label and value drawing are switched off, so a knob's
// name and value need their own text, for which knobName and knobValue exist.
iplug::IVStyle MakeKnobStyle(const IColor& accent)
{
  iplug::IVStyle s = iplug::IVStyle()
                       .WithColor(iplug::kBG, EditorPalette::kTransparent)
                       .WithColor(iplug::kFG, IColor(255, 19, 19, 19))
                       .WithColor(iplug::kPR, IColor(255, 34, 34, 34))
                       .WithColor(iplug::kFR, EditorPalette::kWhite)
                       .WithColor(iplug::kX1, accent)
                       .WithDrawFrame(false)
                       .WithDrawShadows(false)
                       .WithShowLabel(false)
                       .WithShowValue(false);
  // Keeps the mouse cursor visible while a knob is dragged.
  s.hideCursor = false;
  return s;
}
