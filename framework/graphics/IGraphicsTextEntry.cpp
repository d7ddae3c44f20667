// The drawn text entry: opening, closing with the completion, keys, clicks, the
// clipboard and drawing.
#include "framework/graphics/IGraphicsTextEntry.h"

#include <cmath>
#include <string>

#include "framework/platform/Utf8.h"

namespace iplug {

// A null str opens an empty field, and the control's GetTextEntryLength becomes the editor's
// character limit. The reset drops any earlier entry without a completion call.
void DrawnTextEntry::Open(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx,
                          ETextEntryCommit commit)
{
  mTextEntry.reset(new TextEntry{&control, text, bounds, valIdx,
                                 TextEntryEditor(str ? str : "", control.GetTextEntryLength()), commit});
  // Paste remembers this number, so an answer requested for an earlier field cannot land in this
  // one.
  ++mTextEntryGeneration;
  mGraphics.PlatformGrabKeyboard();
}

void DrawnTextEntry::Close(bool commit)
{
  if (!mTextEntry)
    return;
  // The field is gone before the control hears of it: the completion may show a
  // message box, open another entry or remove every control.
  std::unique_ptr<TextEntry> entry = std::move(mTextEntry);
  mGraphics.mLastPressTime =
    IGraphics::kUnknownTime; // a press in the field makes no double click with the control under it
  // The field was drawn over the controls, so they have to be drawn again where it stood.
  mGraphics.SetAllControlsDirty();
  mGraphics.PlatformReleaseKeyboard();
  IControl* c = entry->control;
  // A cancel ends here, as does a commit to a control that is waiting to be removed; neither gets
  // a completion.
  if (!commit || IGraphics::IsPendingRemoval(*c))
    return;
  const std::string text = entry->editor.Text();
  const int valIdx = entry->valIdx;
  entry.reset();
  mGraphics.DispatchTo(c, [&] { c->OnTextEntryCompletion(text.c_str(), valIdx); });
}

// Like Key and Click, this needs an open field: mTextEntry is dereferenced without a check.
void DrawnTextEntry::SelectAll()
{
  mTextEntry->editor.SelectAll();
  mTextEntry->dirty = true;
}

bool DrawnTextEntry::Key(const IKeyPress& key)
{
  TextEntry& e = *mTextEntry;
  // Set before the key is handled, because Return and Escape destroy the entry in Close and e must
  // not be touched after that.
  e.dirty = true;
  if (key.VK == kVK_RETURN)
    Close(true);
  else if (key.VK == kVK_ESCAPE)
    Close(false);
  else if (e.editor.EditKey(key))
    return true;
  else if (key.C && (key.VK == 'C' || key.VK == 'X'))
  {
    // Without a selection the clipboard keeps what it had.
    if (e.editor.HasSelection())
    {
      mGraphics.SetClipboardText(e.editor.SelectedText().c_str());
      if (key.VK == 'X')
        e.editor.DeleteSelection();
    }
  }
  else if (key.C && key.VK == 'V')
    Paste();
  else if (!key.C && !key.utf8.empty())
    e.editor.Insert(key.utf8);
  return true; // every key belongs to the field while it is open
}

void DrawnTextEntry::Paste()
{
  // The answer may come at once or after this field has closed, so the callback checks both that a
  // field is open and that it is still the same one.
  const unsigned generation = mTextEntryGeneration;
  mGraphics.RequestClipboardText([this, generation](const std::string& text) {
    if (mTextEntry && mTextEntryGeneration == generation)
    {
      mTextEntry->editor.Insert(text);
      mTextEntry->dirty = true;
    }
  });
}

namespace {
constexpr float kEntryPad = 3.f;
}

// The x at which the field's text starts: placed by the alignment while it fits,
// else scrolled so the caret stays in view.
float DrawnTextEntry::TextEntryOrigin() const
{
  const TextEntry& e = *mTextEntry;
  // With bounds from 0 to 100 the room is 94. A text 40 wide starts at 3 (Near), 30 (Center) or 57
  // (Far).
  const float width = mGraphics.MeasureTextAdvance(e.style, e.editor.Text().c_str());
  const float room = e.bounds.W() - 2.f * kEntryPad;
  if (width <= room)
  {
    switch (e.style.mAlign)
    {
    case EAlign::Near:
      return e.bounds.L + kEntryPad;
    case EAlign::Center:
      return e.bounds.MW() - 0.5f * width;
    case EAlign::Far:
      return e.bounds.R - kEntryPad - width;
    }
  }
  // Too wide for the room, so alignment no longer counts. With a scroll of 56 the text starts at 3
  // - 56 = -53.
  return e.bounds.L + kEntryPad - e.scroll;
}

void DrawnTextEntry::Click(float x, float y, bool extend)
{
  TextEntry& e = *mTextEntry;
  const std::string& t = e.editor.Text();
  const float origin = TextEntryOrigin();
  // The character boundary nearest to the click.
  size_t best = 0;
  float bestDistance = std::fabs(x - origin);
  for (size_t i = 1; i <= t.size(); ++i)
  {
    // Only whole characters are measured; a cut inside a UTF-8 sequence is no caret position.
    if (i < t.size() && platform::IsUtf8Continuation(static_cast<unsigned char>(t[i])))
      continue;
    const float d = std::fabs(x - (origin + mGraphics.MeasureTextAdvance(e.style, t.substr(0, i).c_str())));
    // With characters 10 wide and the origin at 3, a click at 17 is 14, 4 and 6 away from the
    // first three boundaries, so the caret goes after the first character. A tie keeps the earlier
    // boundary.
    if (d < bestDistance)
    {
      bestDistance = d;
      best = i;
    }
  }
  e.editor.MoveCaretTo(best, extend);
  e.dirty = true;
}

void DrawnTextEntry::Draw()
{
  if (!mTextEntry)
    return;
  TextEntry& e = *mTextEntry;
  const std::string& t = e.editor.Text();
  const float room = e.bounds.W() - 2.f * kEntryPad;
  auto advance = [&](size_t bytes) { return mGraphics.MeasureTextAdvance(e.style, t.substr(0, bytes).c_str()); };
  const float caret = advance(e.editor.Caret());
  // Scrolls just far enough to bring the caret to the nearer edge. With a room of 94, a caret at
  // 150 gives a scroll of 56. This must precede TextEntryOrigin, which reads the scroll.
  if (caret - e.scroll > room)
    e.scroll = caret - room;
  if (caret < e.scroll)
    e.scroll = caret;
  if (mGraphics.MeasureTextAdvance(e.style, t.c_str()) <= room)
    e.scroll = 0.f;
  const float origin = TextEntryOrigin();

  mGraphics.PushClip(e.bounds);
  mGraphics.FillRect(e.style.mTextEntryBGColor, e.bounds);
  const IColor fg = e.style.mTextEntryFGColor;
  const float top = e.bounds.MH() - 0.5f * e.style.mSize, bottom = e.bounds.MH() + 0.5f * e.style.mSize;
  // Painted before the text so that the glyphs stay on top of the translucent highlight.
  if (e.editor.HasSelection())
    mGraphics.FillRect(fg.WithAlpha(90), IRECT(origin + advance(e.editor.SelectionStart()), top,
                                               origin + advance(e.editor.SelectionEnd()), bottom));
  IText style = e.style;
  style.mFGColor = fg;
  // The origin already includes the alignment; keeping Center or Far here would apply it a second
  // time.
  style.mAlign = EAlign::Near;
  style.mVAlign = EVAlign::Middle;
  mGraphics.DrawText(
    style, t.c_str(),
    IRECT(origin, e.bounds.T, origin + mGraphics.MeasureTextAdvance(e.style, t.c_str()) + 1.f, e.bounds.B));
  mGraphics.DrawLine(fg, origin + caret, top, origin + caret, bottom);
  mGraphics.PopClip();
}

void DrawnTextEntry::FrameDrawn()
{
  if (mTextEntry)
    mTextEntry->dirty = false;
}

} // namespace iplug
