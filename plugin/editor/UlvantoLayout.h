#pragma once
// The editor's layout: one pass builds every control, binds it to its parameter and
// to the plug-in, and attaches it in drawing order. It runs when an editor opens and
// again when the idle handler rebuilds after a change of accent colour.
#include <utility>

class Ulvanto;
struct EditorTextStyles;

namespace iplug {
class IControl;
class IGraphics;
} // namespace iplug

// Installed as the framework's layout function.
struct LayoutEditorFunc
{
  Ulvanto& plugin;
  void operator()(iplug::IGraphics* graphics) const;
};

// The whole editor: fonts, background, card, title, header row, logo, status line, corner.
void LayoutEditor(Ulvanto& plugin, iplug::IGraphics* graphics);
// The four sections inside the card: IN, GLUE & EQ, WIDTH and LIMITER.
void LayoutMainPanel(Ulvanto& plugin, iplug::IGraphics* graphics);
// The header row's settings holder, update pill and the preset bar, attached after the
// Bypass switch and before the logo.
void AttachPresetBarRows(Ulvanto& plugin, iplug::IGraphics* graphics, const EditorTextStyles& styles);

// Shows or hides one member of a shade group (for ForControlInGroup).
struct SetShadeVisible
{
  bool visible;
  void operator()(iplug::IControl* control) const;
};

// The loudness pill's three functions.
struct GetLoudnessReading
{
  Ulvanto& plugin;
  std::pair<double, bool> operator()() const;
};
struct ToggleLoudnessMode
{
  Ulvanto& plugin;
  void operator()() const;
};
struct RequestLoudnessReset
{
  Ulvanto& plugin;
  void operator()() const;
};
