// Host track information: REAPER's extension and the VST3 channel context give the
// track's title and colour; the accent colour follows the colour under "DAW color".
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plugin/HostTrack.h"
#include "plugin/Ulvanto.h"
#include "framework/platform/Utf8.h"

// Defines the interface id that Attach passes to queryInterface; the program needs this definition
// exactly once.
DEF_CLASS_IID(IReaperHostApplication)

namespace {

constexpr size_t kTrackNameBufferSize = 512;
// A REAPER name is at most 511 bytes and the number prefix at most 14, so this limit only shortens
// long names from the channel context.
constexpr size_t kMaxTitleBytes = 560;
constexpr int kReaperCustomColorFlag = 0x1000000;

// A double as an int by truncation, only when it is finite and fits.
bool ToInt(double v, int& out)
{
  // The bounds are exclusive and lie one past the int range, because truncation brings
  // 2147483647.9 back to 2147483647. Casting a value beyond them, or a NaN, would be undefined;
  // out is then left untouched.
  if (!std::isfinite(v) || v <= static_cast<double>(INT_MIN) - 1.0 || v >= static_cast<double>(INT_MAX) + 1.0)
    return false;
  out = static_cast<int>(v);
  return true;
}

std::string NumberedTitle(int number, const std::string& name)
{
  char prefix[24];
  // Track 3 gives "#3" without a name and "#3: Bass" with one.
  std::snprintf(prefix, sizeof prefix, name.empty() ? "#%d" : "#%d: ", number);
  std::string title = prefix + name;
  iplug::platform::CutUtf8(title, kMaxTitleBytes);
  return title;
}

} // namespace

Steinberg::tresult PLUGIN_API Ulvanto::initialize(Steinberg::FUnknown* context)
{
  // Attached before the base class runs, so a lookup made during its initialisation already finds
  // REAPER's functions.
  mHostTrack.Attach(context);
  return IPlugVST3::initialize(context);
}

Steinberg::tresult PLUGIN_API Ulvanto::terminate()
{
  mHostTrack.Forget();
  return IPlugVST3::terminate();
}

int Ulvanto::LookUpHostTrackColor() const { return mHostTrack.LookUpColor(*this); }

std::string Ulvanto::LookUpTrackTitle() const { return mHostTrack.LookUpTitle(*this); }

void HostTrack::Attach(Steinberg::FUnknown* context)
{
  void* reaper = nullptr;
  // Hosts other than REAPER fail the query and the pointers stay null. A second call while
  // attached is skipped, since it would overwrite a reference still to be released.
  if (context && !mReaperHost &&
      context->queryInterface(IReaperHostApplication::iid, &reaper) == Steinberg::kResultOk && reaper)
  {
    mReaperHost = static_cast<IReaperHostApplication*>(reaper);
    mGetSetMediaTrackInfo_String =
      reinterpret_cast<ReaperGetSetMediaTrackInfoString>(mReaperHost->getReaperApi("GetSetMediaTrackInfo_String"));
    mGetMediaTrackInfo_Value =
      reinterpret_cast<ReaperGetMediaTrackInfoValue>(mReaperHost->getReaperApi("GetMediaTrackInfo_Value"));
    mColorFromNative = reinterpret_cast<ReaperColorFromNative>(mReaperHost->getReaperApi("ColorFromNative"));
  }
}

void HostTrack::Forget()
{
  mGetSetMediaTrackInfo_String = nullptr;
  mGetMediaTrackInfo_Value = nullptr;
  mColorFromNative = nullptr;
  // Gives back the reference queryInterface added. With the pointers nulled, later lookups use the
  // channel context and a repeated call does nothing.
  if (mReaperHost)
    mReaperHost->release();
  mReaperHost = nullptr;
}

int HostTrack::LookUpColor(const iplug::IPlugVST3& adaptor) const
{
  if (mReaperHost && mGetMediaTrackInfo_Value && mColorFromNative)
    if (void* track = mReaperHost->getReaperParent(1))
    {
      int v = 0;
      // Without the flag the track has no custom colour in use, and the channel context is asked
      // instead.
      if (ToInt(mGetMediaTrackInfo_Value(track, "I_CUSTOMCOLOR"), v) && (v & kReaperCustomColorFlag))
      {
        int r = 0, g = 0, b = 0;
        // The native byte order depends on the system, so REAPER splits the colour; it is repacked
        // as 0xRRGGBB.
        mColorFromNative(v & 0xFFFFFF, &r, &g, &b);
        return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
      }
    }
  const auto c = static_cast<uint32_t>(adaptor.GetChannelContext().color);
  // The top byte is alpha, and a fully transparent colour counts as none: 0xFF336699 gives
  // 0x336699. Opaque black gives 0, which stays distinct from the -1 for no colour.
  if (c != 0 && (c >> 24) != 0)
    return static_cast<int>(c & 0xFFFFFF);
  return -1;
}

std::string HostTrack::LookUpTitle(const iplug::IPlugVST3& adaptor) const
{
  if (mReaperHost && mGetSetMediaTrackInfo_String && mGetMediaTrackInfo_Value)
    if (void* track = mReaperHost->getReaperParent(1))
    {
      char name[kTrackNameBufferSize] = {};
      if (mGetSetMediaTrackInfo_String(track, "P_NAME", name, false))
      {
        // REAPER is not told the buffer's size.
        name[kTrackNameBufferSize - 1] = '\0';
        std::string n(name);
        iplug::platform::CutUtf8(n, n.size()); // the buffer may end inside a character
        int number = 0;
        if (ToInt(mGetMediaTrackInfo_Value(track, "IP_TRACKNUMBER"), number))
          return NumberedTitle(number, n);
      }
    }
  const iplug::ChannelContext ctx = adaptor.GetChannelContext();
  // An unnamed track gets no title here, while REAPER's path still shows its number.
  if (!ctx.name.empty())
    return NumberedTitle(ctx.index, ctx.name);
  return {};
}

iplug::IColor Ulvanto::ResolveAccentColor(int alpha) const
{
  // As unsigned, a negative index becomes huge, so the one comparison below catches both ends.
  auto index = static_cast<unsigned>(mColorTheme.load(std::memory_order_relaxed));
  if (index >= kNumColorThemes)
    index = kThemeGreen;
  const ColorThemeRow& row = kColorThemes[index];
  const iplug::IColor fallback(alpha, row.r, row.g, row.b);
  if (index != kThemeDawColor)
    return fallback;
  const int c = LookUpHostTrackColor();
  if (c < 0)
    return fallback;
  const int rgb[3] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
  // Rec. 709 weights give the brightness on a 0 to 255 scale.
  const float y =
    0.2126f * static_cast<float>(rgb[0]) + 0.7152f * static_cast<float>(rgb[1]) + 0.0722f * static_cast<float>(rgb[2]);
  if (y < 1.f)
    return fallback; // black has no hue to keep
  // Scales all channels alike to bring brightness into 47 to 200, which keeps the hue: grey 20 has
  // k = 2.35 and becomes about 47. Pure blue has y of about 18.4, so its channel passes 255 and is
  // clamped, leaving it darker than 47.
  const float k = y < 47.f ? 47.f / y : y > 200.f ? 200.f / y : 1.f;
  int out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<int>(std::clamp(static_cast<float>(rgb[i]) * k, 0.f, 255.f));
  return iplug::IColor(alpha, out[0], out[1], out[2]);
}
