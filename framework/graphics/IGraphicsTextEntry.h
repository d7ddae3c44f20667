#pragma once
// The drawn text entry of IGraphics::CreateTextEntry, private to IGraphics: the open
// field over the controls, its keys, clicks, clipboard and drawing.
#include <memory>

#include "framework/graphics/IGraphics.h"

namespace iplug {

class DrawnTextEntry
{
public:
  explicit DrawnTextEntry(IGraphics& graphics) : mGraphics(graphics) {}

  bool IsOpen() const { return mTextEntry != nullptr; }
  // The control the open field answers, or null.
  IControl* GetControl() const { return mTextEntry ? mTextEntry->control : nullptr; }
  // Opens the field with its text selected; the caller has checked that one may open.
  void Open(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx,
            ETextEntryCommit commit);
  // Closes the field; with commit, the control then gets OnTextEntryCompletion.
  void Close(bool commit);
  // Whether a click outside the field and focus loss commit (else they cancel).
  bool CommitsOnClickOrFocusLoss() const { return mTextEntry->commit == ETextEntryCommit::kEnterClickOrFocusLoss; }
  bool Contains(float x, float y) const { return mTextEntry->bounds.Contains(x, y); }
  void SelectAll();
  // Puts the caret at the character boundary nearest to x; extends the selection when extend is set.
  void Click(float x, float y, bool extend);
  bool Key(const IKeyPress& key);

  bool IsDirty() const { return mTextEntry && mTextEntry->dirty; }
  const IRECT& Bounds() const { return mTextEntry->bounds; }
  void Draw();
  // After a frame: nothing is dirty.
  void FrameDrawn();

private:
  friend struct IGraphicsTestAccess;

  struct TextEntry
  {
    IControl* control = nullptr;
    IText style;
    IRECT bounds;
    int valIdx = 0;
    TextEntryEditor editor;
    ETextEntryCommit commit = ETextEntryCommit::kEnterClickOrFocusLoss;
    float scroll = 0.f; // how far the text is shifted left to keep the caret in view
    bool dirty = true;
  };

  void Paste();
  float TextEntryOrigin() const;

  IGraphics& mGraphics;
  std::unique_ptr<TextEntry> mTextEntry;
  unsigned mTextEntryGeneration = 0; // tells a late clipboard answer which entry it was for
};

} // namespace iplug
