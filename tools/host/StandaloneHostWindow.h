#pragma once
// A host's side of an editor, for tools and tests: a top-level window of its own
// as the view's parent, a plug frame that follows resize requests and a run loop.
#include <chrono>
#include <functional>

namespace Steinberg {
class IPlugView;
}

namespace iplug {

// Opens the view in a new top-level window (X11 or Win32), sets the content scale when
// scale is not 1, runs the run loop for the given seconds (perFrame, if any, is
// called about every 16 ms), saves what the window shows as a PNG when pngPath is
// given, then removes the view. False when no window could be opened, the view
// refused to attach or the screenshot failed.
bool RunEditorInOwnWindow(Steinberg::IPlugView* view, float scale, double seconds, const char* pngPath,
                          std::function<void()> perFrame = nullptr);

namespace standalone {
// What both platforms' host windows share: the host's content scale set on the view
// (when not 1; true when the view took it), and when a run of the given seconds ends
// (at least 50 ms).
bool SetContentScale(Steinberg::IPlugView* view, float scale);
std::chrono::steady_clock::time_point RunEnd(std::chrono::steady_clock::time_point start, double seconds);
} // namespace standalone

} // namespace iplug
