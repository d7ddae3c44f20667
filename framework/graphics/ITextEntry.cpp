/*
 * Holds the editing logic of a text field, with no drawing or window code, plus helpers for key
 * codes and for shortening text. The editor keeps UTF-8 text with a caret and an anchor, both byte
 * offsets; the selection is the span between them, and it is empty when they are equal. Typing,
 * pasting and deleting all go through DeleteSelection, while arrows, Home, End and clicks go
 * through MoveCaretTo. Offsets must stay on character boundaries, or an edit would split a
 * sequence.
 */
#include "framework/graphics/ITextEntry.h"

#include "framework/platform/Utf8.h"

namespace iplug {

using platform::IsUtf8Continuation;

int VirtualKeyForChar(uint32_t c)
{
  if (c >= 'a' && c <= 'z')
    return static_cast<int>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return static_cast<int>(c);
  return kVK_NONE;
}

// Drops one whole character at a time from the end until the rest plus the ellipsis fits. When not
// even one character fits, the ellipsis is returned alone, whatever its width.
std::string ElideToWidth(const std::string& text, float maxWidth,
                         const std::function<float(const std::string&)>& measure)
{
  if (measure(text) <= maxWidth)
    return text;
  static const std::string kEllipsis = "\u2026";
  std::string cut = text;
  while (!cut.empty())
  {
    cut.erase(platform::Utf8LastCharStart(cut, cut.size()));
    if (cut.empty())
      break;
    if (measure(cut + kEllipsis) <= maxWidth)
      return cut + kEllipsis;
  }
  return kEllipsis;
}

TextEntryEditor::TextEntryEditor(const std::string& text, int maxChars) : mMaxChars(maxChars)
{
  Insert(text);
  SelectAll();
}

size_t TextEntryEditor::CountChars(const std::string& text)
{
  size_t n = 0;
  for (unsigned char c : text)
    if (!IsUtf8Continuation(c))
      ++n;
  return n;
}

size_t TextEntryEditor::PreviousChar(size_t offset) const
{
  if (offset == 0)
    return 0;
  --offset;
  while (offset > 0 && IsUtf8Continuation(static_cast<unsigned char>(mText[offset])))
    --offset;
  return offset;
}

size_t TextEntryEditor::NextChar(size_t offset) const
{
  if (offset >= mText.size())
    return mText.size();
  ++offset;
  while (offset < mText.size() && IsUtf8Continuation(static_cast<unsigned char>(mText[offset])))
    ++offset;
  return offset;
}

void TextEntryEditor::SelectAll()
{
  mAnchor = 0;
  mCaret = mText.size();
}

void TextEntryEditor::DeleteSelection()
{
  const size_t s = SelectionStart();
  mText.erase(s, SelectionEnd() - s);
  mCaret = mAnchor = s;
}

void TextEntryEditor::Insert(const std::string& text)
{
  // Done before counting, so replaced characters free their room. With a limit of 5, pasting
  // "xyzw" over the "bc" of "abcd" leaves "ad", room for 3, and gives "axyzd" with the caret at 4.
  DeleteSelection();
  // A limit of zero or less means no limit.
  size_t room = mMaxChars > 0 ? static_cast<size_t>(mMaxChars) : static_cast<size_t>(-1);
  const size_t have = CountChars(mText);
  room = room > have ? room - have : 0;
  std::string clean;
  for (size_t i = 0; i < text.size() && room > 0;)
  {
    const size_t n = platform::Utf8CharLength(text, i);
    if (n == 0)
    {
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    // Control characters such as tabs and line breaks are dropped and use up no room.
    if (n > 1 || (c >= 0x20 && c != 0x7F))
    {
      clean.append(text, i, n);
      --room;
    }
    i += n;
  }
  mText.insert(mCaret, clean);
  mCaret += clean.size();
  mAnchor = mCaret;
}

void TextEntryEditor::MoveCaretTo(size_t offset, bool extend)
{
  if (offset > mText.size())
    offset = mText.size();
  while (offset > 0 && offset < mText.size() && IsUtf8Continuation(static_cast<unsigned char>(mText[offset])))
    --offset;
  mCaret = offset;
  if (!extend)
    mAnchor = mCaret;
}

bool TextEntryEditor::EditKey(const IKeyPress& key)
{
  switch (key.VK)
  {
  case kVK_BACK:
  case kVK_DELETE:
    // Selects the neighbouring character so that one deletion path serves both cases. At either
    // end of the text the selection stays empty and nothing is erased.
    if (!HasSelection())
      mAnchor = key.VK == kVK_BACK ? PreviousChar(mCaret) : NextChar(mCaret);
    DeleteSelection();
    return true;
  case kVK_LEFT:
  case kVK_RIGHT:
    if (HasSelection() && !key.S) // an arrow collapses the selection to its side
      MoveCaretTo(key.VK == kVK_LEFT ? SelectionStart() : SelectionEnd(), false);
    else
      MoveCaretTo(key.VK == kVK_LEFT ? PreviousChar(mCaret) : NextChar(mCaret), key.S);
    return true;
  case kVK_HOME:
    MoveCaretTo(0, key.S);
    return true;
  case kVK_END:
    MoveCaretTo(mText.size(), key.S);
    return true;
  case 'A':
    if (key.C)
    {
      SelectAll();
      return true;
    }
    // A plain A is left to the caller, which inserts it as typed text.
    return false;
  default:
    return false;
  }
}

} // namespace iplug
