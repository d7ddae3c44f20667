#pragma once
// The editing state of the editor's one-line text field: UTF-8 text, a caret and
// a selection, all moved by whole characters; a length limit in characters.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/graphics/structs/IGraphicsStructs.h"

namespace iplug {

// The virtual key of a character key: its upper-case letter or digit, else none.
int VirtualKeyForChar(uint32_t c);
// The text itself when it measures at most maxWidth; else the longest start of it,
// cut at a character, that fits with "…" after it; "…" alone when none does.
std::string ElideToWidth(const std::string& text, float maxWidth,
                         const std::function<float(const std::string&)>& measure);

class TextEntryEditor
{
public:
  // The text starts selected in full; maxChars <= 0: no limit.
  TextEntryEditor(const std::string& text, int maxChars);

  const std::string& Text() const { return mText; }
  // Byte offsets into Text().
  size_t Caret() const { return mCaret; }
  size_t SelectionStart() const { return mCaret < mAnchor ? mCaret : mAnchor; }
  size_t SelectionEnd() const { return mCaret < mAnchor ? mAnchor : mCaret; }
  bool HasSelection() const { return mCaret != mAnchor; }
  std::string SelectedText() const { return mText.substr(SelectionStart(), SelectionEnd() - SelectionStart()); }

  // Replaces the selection with text; line breaks, other control characters and
  // malformed bytes are dropped, and only as many characters as the limit leaves.
  void Insert(const std::string& text);
  // Editing keys (backspace, delete, arrows, home, end, Ctrl+A); false for any other key.
  bool EditKey(const IKeyPress& key);
  void SelectAll();
  void DeleteSelection();
  // Puts the caret at a byte offset (snapped to a character start); extends the
  // selection when extend is set.
  void MoveCaretTo(size_t offset, bool extend);

  static size_t CountChars(const std::string& text);

private:
  size_t PreviousChar(size_t offset) const;
  size_t NextChar(size_t offset) const;

  std::string mText;
  size_t mCaret = 0;
  size_t mAnchor = 0;
  int mMaxChars = 0;
};

} // namespace iplug
