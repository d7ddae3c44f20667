// The editor's text field on the recording back end: editing keys, limits,
// clipboard, what commits and what cancels, and its lifetime.
#include <gtest/gtest.h>

#include <memory>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"
#include "framework/vst3/view/IGraphicsVST3View.h"
#include "IGraphicsTestAccess.h"

using namespace iplug;

namespace {

// Byte offsets and character counts differ as soon as this is in a text, so a caret that moved or
// deleted by bytes would show up in the expected offsets below.
const std::string kMinus = "\xE2\x88\x92"; // three bytes, one character

// Opens an entry on a press and logs what it completes with.
class EntryControl : public IControl
{
public:
  EntryControl(const IRECT& r, std::string initial) : IControl(r), mInitial(std::move(initial))
  {
    // Both limit cases in KeySequences rest on this: twenty typed minus signs stop at 16
    // characters, which are 48 bytes.
    SetTextEntryLength(16);
  }
  void OnMouseDown(float, float, const IMouseMod&) override
  {
    Log("down");
    IText style(12.f, COLOR_WHITE);
    style.mTextEntryBGColor = IColor(255, 30, 30, 30);
    style.mTextEntryFGColor = IColor(255, 250, 250, 250);
    // The field is 18 units high around the control's middle, whatever the control's own height.
    // For a control from 100 to 112 the middle is 106, so the field runs from 97 to 115. The 7 is
    // an arbitrary value index that must come back in the completion, hence "commit 7 ..." in the
    // expected events.
    GetUI()->CreateTextEntry(*this, style, IRECT(mRECT.L, mRECT.MH() - 9.f, mRECT.R, mRECT.MH() + 9.f),
                             mInitial.c_str(), 7, mCommit);
  }
  void OnTextEntryCompletion(const char* str, int valIdx) override
  {
    // The field is closed before the control hears of it.
    Log(std::string(GetUI()->GetControlInTextEntry() ? "open " : "") + "commit " + std::to_string(valIdx) + " " + str);
  }
  void Draw(IGraphics& g) override { g.FillRect(COLOR_BLACK, mRECT); }
  // The cast is unchecked, so these controls may be attached only to graphics whose delegate is a
  // FakeDelegate.
  void Log(const std::string& s) { static_cast<test::FakeDelegate*>(GetDelegate())->Log(s); }
  std::string mInitial;
  // Read at the moment of the press, so a test has to set it before calling Open().
  ETextEntryCommit mCommit = ETextEntryCommit::kEnterClickOrFocusLoss;
};

// A key without text, for editing keys and shortcuts.
IKeyPress K(int vk, bool shift = false, bool ctrl = false) { return IKeyPress(nullptr, vk, shift, ctrl); }
// Text without a key code, as typed characters arrive.
IKeyPress T(const std::string& text) { return IKeyPress(text.c_str(), kVK_NONE); }

class TextEntry : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = std::make_unique<IGraphicsRecording>(dlg, 880, 382);
    g->AttachPanelBackground(IColor(255, 10, 10, 10));
    // The two controls lie apart, so a press at x 120 hits entry and one at x 320 hits other. Both
    // pointers are borrowed: they dangle once the graphics has removed its controls.
    entry = static_cast<EntryControl*>(g->AttachControl(new EntryControl(IRECT(100, 100, 144, 112), "ab")));
    other = static_cast<EntryControl*>(g->AttachControl(new EntryControl(IRECT(300, 100, 344, 112), "zz")));
  }
  // Opens the field through a real press on entry. An earlier field must be closed by then, since
  // a press inside an open field stays in that field and the new text would not be used.
  void Open(const std::string& text)
  {
    entry->mInitial = text;
    mTime += 10.0; // no double click
    g->OnMouseDown(120, 106, IMouseMod(true), mTime);
    g->OnMouseUp(120, 106, IMouseMod(true));
    // Drops the "down" of the opening press, so that a test sees just what happens afterwards.
    dlg.events.clear();
  }
  double mTime = 0.0;
  // Empties the log as it reads it, so each expectation covers the events since the last Take() or
  // Open().
  std::vector<std::string> Take()
  {
    auto e = dlg.events;
    dlg.events.clear();
    return e;
  }

  // Declared before g and therefore destroyed after it: the graphics is built on this delegate and
  // must not outlive it.
  test::FakeDelegate dlg;
  std::unique_ptr<IGraphicsRecording> g;
  EntryControl* entry = nullptr;
  EntryControl* other = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(TextEntry, KeySequences)
{
  const std::string m16 = [] {
    std::string s;
    for (int i = 0; i < 16; ++i)
      s += kMinus;
    return s;
  }();
  struct Case
  {
    const char* what;
    std::string initial, clipboard;
    std::vector<IKeyPress> keys;
    std::string text;  // while open (when no call)
    size_t selS, selE; // selection (bytes) while open
    Events calls;      // after the keys
  };
  const Case cases[] = {
    {"opens with its text selected", "ab" + kMinus, "", {}, "ab" + kMinus, 0, 5, {}},
    {"typing replaces the selection", "ab", "", {T("1"), T(kMinus)}, "1" + kMinus, 4, 4, {}},
    {"backspace takes a whole character", "a" + kMinus, "", {K(kVK_END), K(kVK_BACK)}, "a", 1, 1, {}},
    {"delete and arrows by whole characters",
     "a" + kMinus + "b",
     "",
     {K(kVK_HOME), K(kVK_RIGHT), K(kVK_DELETE), K(kVK_RIGHT), K(kVK_LEFT)},
     "ab",
     1,
     1,
     {}},
    {"shift extends the selection",
     "abc",
     "",
     {K(kVK_HOME), K(kVK_RIGHT, true), K(kVK_RIGHT, true), T("X")},
     "Xc",
     1,
     1,
     {}},
    {"end with shift", "abc", "", {K(kVK_LEFT), K(kVK_RIGHT), K(kVK_END, true)}, "abc", 1, 3, {}},
    {"16 characters at most, counted in characters", "", "", std::vector<IKeyPress>(20, T(kMinus)), m16, 48, 48, {}},
    {"paste drops line breaks and control characters",
     "x",
     "1\n2\r3\t4\x7f" + kMinus,
     {K('V', false, true)},
     "1234" + kMinus,
     7,
     7,
     {}},
    {"paste fills up to the limit",
     "0123456789",
     "abcdefgh",
     {K(kVK_END), K('V', false, true)},
     "0123456789abcdef",
     16,
     16,
     {}},
    {"cut, then paste it back twice",
     "ab",
     "",
     {K('X', false, true), K('V', false, true), K('V', false, true)},
     "abab",
     4,
     4,
     {}},
    {"Ctrl+A selects all; Ctrl+C copies without change",
     "ab",
     "",
     {K(kVK_END), K('A', false, true), K('C', false, true), K(kVK_RIGHT), K('V', false, true)},
     "abab",
     4,
     4,
     {}},
    {"control keys type nothing",
     "ab",
     "",
     {K(kVK_END), IKeyPress("q", 'Q', false, true), K(kVK_TAB), K(kVK_UP)},
     "ab",
     2,
     2,
     {}},
    {"Enter commits the text", "ab", "", {K(kVK_END), T("c"), K(kVK_RETURN)}, "", 0, 0, {"commit 7 abc"}},
    {"Escape cancels", "ab", "", {T("c"), K(kVK_ESCAPE)}, "", 0, 0, {}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    g->SetClipboardText(c.clipboard.c_str());
    Open(c.initial);
    for (const auto& k : c.keys)
      EXPECT_TRUE(g->OnKeyDown(0, 0, k));
    EXPECT_EQ(Take(), c.calls);
    if (c.calls.empty() && c.keys.empty() == false && c.keys.back().VK == kVK_ESCAPE)
    {
      EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
      continue;
    }
    if (!c.calls.empty())
    {
      EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
      continue;
    }
    const TextEntryEditor* e = IGraphicsTestAccess::GetTextEntryEditor(*g);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Text(), c.text);
    EXPECT_EQ(e->SelectionStart(), c.selS);
    EXPECT_EQ(e->SelectionEnd(), c.selE);
    g->OnKeyDown(0, 0, K(kVK_ESCAPE));
  }
}

// The presses that open the field, single or double, leave its text selected for
// the first key to replace; a double click inside an open field selects it again.
TEST_F(TextEntry, ClicksThatOpenTheFieldLeaveItsTextSelected)
{
  struct Press
  {
    float x;
    double t;
  };
  struct Case
  {
    const char* what;
    std::vector<Press> presses;
    size_t selS, selE; // after the presses, in "ab" + minus
  };
  const size_t all = 2 + kMinus.size();
  const Case cases[] = {
    {"a single click", {{120, 0.0}}, 0, all},
    {"a double click", {{120, 0.0}, {120, 0.2}}, 0, all},
    {"a click in the field places the caret", {{120, 0.0}, {101, 0.1}}, 0, 0},
    {"a double click in the open field", {{120, 0.0}, {101, 0.1}, {140, 0.2}, {140, 0.3}}, 0, all},
    {"a third press places the caret", {{101, 0.0}, {101, 0.2}, {101, 0.3}}, 0, 0},
    {"a double click starts from a press in the field", {{120, 0.0}, {101, 5.0}, {101, 5.2}}, 0, all},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    entry->mInitial = "ab" + kMinus;
    mTime += 10.0;
    for (const Press& p : c.presses)
    {
      g->OnMouseDown(p.x, 106, IMouseMod(true), mTime + p.t);
      g->OnMouseUp(p.x, 106, IMouseMod(true));
    }
    EXPECT_EQ(Take(), Events{"down"}); // the control hears of the first press only
    const TextEntryEditor* e = IGraphicsTestAccess::GetTextEntryEditor(*g);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->SelectionStart(), c.selS);
    EXPECT_EQ(e->SelectionEnd(), c.selE);
    g->OnKeyDown(0, 0, T("-6"));
    g->OnKeyDown(0, 0, K(kVK_RETURN));
    EXPECT_EQ(Take(), (Events{std::string("commit 7 ") + (c.selE == all ? "-6" : "-6ab" + kMinus)}));
  }
}

TEST_F(TextEntry, WhatCommitsAndWhatCancelsOutsideTheKeyboard)
{
  // A click outside commits and goes no further: the control under it gets nothing.
  Open("ab");
  g->OnMouseDown(320, 106, IMouseMod(true), 5.0);
  g->OnMouseUp(320, 106, IMouseMod(true));
  EXPECT_EQ(Take(), (Events{"commit 7 ab"}));
  // A click inside stays in the field.
  Open("ab");
  g->OnMouseDown(101, 106, IMouseMod(true), 9.0);
  EXPECT_EQ(g->GetControlInTextEntry(), entry);
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*g)->Caret(), 0u);
  // The wheel cancels.
  g->OnMouseWheel(320, 106, IMouseMod(), 1.f);
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  EXPECT_EQ(Take(), Events{});
  // Focus loss commits.
  Open("cd");
  g->OnFocusLost();
  EXPECT_EQ(Take(), (Events{"commit 7 cd"}));
  // No second entry while one is open; keys are no longer taken once it closed.
  Open("ab");
  g->CreateTextEntry(*other, IText(), other->GetRECT(), "zz", 1);
  EXPECT_EQ(g->GetControlInTextEntry(), entry);
  g->OnKeyDown(0, 0, K(kVK_RETURN));
  EXPECT_EQ(Take(), (Events{"commit 7 ab"}));
  EXPECT_FALSE(g->OnKeyDown(0, 0, K(kVK_RETURN)));
  EXPECT_FALSE(g->OnKeyUp(0, 0, K(kVK_RETURN)));
}

// A field that a stray click or a focus change must not commit (a name to save under).
TEST_F(TextEntry, AnEntryOnlyEnterCommits)
{
  // Has to precede Open(), as the control hands the mode over when it creates the entry.
  entry->mCommit = ETextEntryCommit::kEnterOnly;
  Open("ab");
  g->OnMouseDown(320, 106, IMouseMod(true), 5.0);
  g->OnMouseUp(320, 106, IMouseMod(true));
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  Open("cd");
  g->OnFocusLost();
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  EXPECT_EQ(Take(), Events{}); // neither the control under the click nor the field's heard of it
  Open("ef");
  g->OnKeyDown(0, 0, K(kVK_RETURN));
  EXPECT_EQ(Take(), (Events{"commit 7 ef"}));
}

TEST_F(TextEntry, DrawnOverEverythingWithTheCaretInView)
{
  Open("ab");
  // By attachment order this control would be painted last, over the field. Its black fill would
  // then be the final FillRect and fail the checks below.
  g->AttachControl(new EntryControl(IRECT(90, 90, 160, 120), "")); // attached later, drawn under the field
  ASSERT_TRUE(g->OnTick());
  const auto fills = g->Records("FillRect");
  ASSERT_GE(fills.size(), 2u);
  // Field background, then the selection, last of all.
  EXPECT_EQ(fills[fills.size() - 2].color, IColor(255, 30, 30, 30));
  // The control's middle at 106, plus and minus 9, gives 97 and 115; left and right are the
  // control's own.
  EXPECT_EQ(fills[fills.size() - 2].geometry, (std::vector<float>{100, 97, 144, 115}));
  // The selection takes the text colour at alpha 90, so the text stays readable through it.
  EXPECT_EQ(fills.back().color, IColor(90, 250, 250, 250));
  const auto texts = g->Records("DrawText");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().text, "ab");
  EXPECT_EQ(texts.back().color, IColor(255, 250, 250, 250));
  // A long text scrolls: the caret at its end stays inside the 44 px field.
  for (int i = 0; i < 16; ++i)
    g->OnKeyDown(0, 0, T("8"));
  // The first "8" replaced the selected "ab" and the others followed it, so the field now holds
  // sixteen digits, wider than its 44 units.
  ASSERT_TRUE(g->OnTick());
  const auto lines = g->Records("DrawLine");
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(lines.back().geometry[0], 100.f);
  EXPECT_LE(lines.back().geometry[0], 144.f);
  // The text starts left of the field's edge, which shows that it was shifted and not merely cut
  // off at the right.
  EXPECT_LT(g->Records("DrawText").back().geometry[0], 100.f);
}

TEST_F(TextEntry, RemovingTheControlOrTheGraphicsCancelsWithNoCall)
{
  Open("ab");
  // From here entry and other dangle; entry is assigned again before its next use, other is not
  // used any more.
  g->RemoveAllControls();
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  EXPECT_FALSE(g->OnKeyDown(0, 0, K(kVK_RETURN)));
  EXPECT_EQ(Take(), Events{});
  // Closing the editor with an entry open: nothing is called on a freed control.
  entry = static_cast<EntryControl*>(g->AttachControl(new EntryControl(IRECT(100, 100, 144, 112), "ab")));
  Open("ab");
  // Destroys the graphics ahead of the fixture, while dlg is still there to record a stray
  // completion.
  g.reset();
  EXPECT_EQ(Take(), Events{});
}

TEST_F(TextEntry, TheCompletionMayRemoveEveryControl)
{
  // Removes the very control whose callback is running, so the code that closes an entry must not
  // rely on that control after the call.
  struct Removing : EntryControl
  {
    using EntryControl::EntryControl;
    void OnTextEntryCompletion(const char*, int) override { GetUI()->RemoveAllControls(); }
  };
  // Clears the fixture's controls first, so that the press in Open() can hit nothing but the new
  // one.
  g->RemoveAllControls();
  entry = static_cast<EntryControl*>(g->AttachControl(new Removing(IRECT(100, 100, 144, 112), "ab")));
  Open("ab");
  g->OnKeyDown(0, 0, K(kVK_RETURN));
  EXPECT_EQ(g->NControls(), 0);
}

// The host forwards the keys through the view.
TEST_F(TextEntry, KeysThroughTheHostsView)
{
  g.reset();
  dlg.mMakeGraphicsFunc = [this] { return new IGraphicsRecording(dlg, 880, 382); };
  dlg.mLayoutFunc = [this](IGraphics* ui) {
    entry = static_cast<EntryControl*>(ui->AttachControl(new EntryControl(IRECT(100, 100, 144, 112), "ab")));
  };
  Steinberg::IPlugView* view = MakeVST3View(dlg);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(1), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
  IGraphics* ui = dlg.GetUI();
  constexpr Steinberg::int16 kBack = 1, kReturn = 4, kEscape = 6, kEnd = 9, kShift = 1, kCommand = 4;
  // No entry open: the host keeps the key.
  EXPECT_EQ(view->onKeyDown('a', 0, 0), Steinberg::kResultFalse);
  EXPECT_EQ(view->onKeyUp('a', 0, 0), Steinberg::kResultFalse);
  ui->OnMouseDown(120, 106, IMouseMod(true), 1.0);
  ui->OnMouseUp(120, 106, IMouseMod(true));
  dlg.events.clear();
  EXPECT_EQ(view->onKeyDown(0, kEnd, 0), Steinberg::kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, kBack, 0), Steinberg::kResultTrue);
  EXPECT_EQ(view->onKeyDown(0x2212, 0, 0), Steinberg::kResultTrue);
  EXPECT_EQ(view->onKeyDown('A', 0, kShift), Steinberg::kResultTrue);
  EXPECT_EQ(view->onKeyUp('A', 0, kShift), Steinberg::kResultTrue);
  EXPECT_EQ(view->onKeyDown('a', 0, kCommand), Steinberg::kResultTrue); // select all, types nothing
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*ui)->Text(), "a" + kMinus + "A");
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*ui)->SelectionEnd(), 5u);
  EXPECT_EQ(view->onKeyDown('\b', 0, 0), Steinberg::kResultTrue); // a control character alone
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*ui)->Text(), "");
  EXPECT_EQ(view->onKeyDown('7', 0, 0), Steinberg::kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, kReturn, 0), Steinberg::kResultTrue);
  EXPECT_EQ(Take(), (Events{"commit 7 7"}));
  ui->OnMouseDown(120, 106, IMouseMod(true), 5.0);
  EXPECT_EQ(view->onKeyDown(0, kEscape, 0), Steinberg::kResultTrue);
  EXPECT_EQ(ui->GetControlInTextEntry(), nullptr);
  view->removed();
  view->release();
}

} // namespace
