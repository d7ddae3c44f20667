#include "plugin/Ulvanto.h"
#include "plugin/Version.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/size/DesignSize.h"
#include "framework/vst3/IPlugVST3Factory.h"
#include "framework/platform/Platform.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

using iplug::IParam;

namespace {

bool GuardEnabledFromEnvironment()
{
  const auto v = iplug::platform::GetEnv("ORVESSA_OUTPUT_GUARD");
  return !(v && *v == "off");
}

int RoundHalfAway(double v)
{
  if (!std::isfinite(v))
    return 0;
  v = std::round(v);
  if (v > 1e6)
    return 1000000;
  if (v < -1e6)
    return -1000000;
  return static_cast<int>(v);
}

} // namespace

void FormatDb(double value, iplug::WDL_String& text) { text.SetFormatted(32, "%.1f dB", value); }
void FormatPercent(double value, iplug::WDL_String& text) { text.SetFormatted(32, "%.0f %%", value); }
void FormatSignedDb(double value, iplug::WDL_String& text)
{
  if (std::fabs(value) < 0.05)
    value = 0.0;
  text.SetFormatted(32, "%+.1f dB", value);
}

iplug::Config Ulvanto::MakeConfig()
{
  iplug::Config c;
  c.nParams = kNumParams;
  c.nPresets = 1;
  c.channelIOStr = "1-1 2-2";
  c.pluginName = "Ulvanto";
  c.productName = "Ulvanto";
  c.mfrName = "Orvessa";
  c.vendorVersion = kUlvantoVendorVersion;
  c.uniqueID = iplug::FourCC('O', 'v', 'U', 'l');
  c.mfrID = iplug::FourCC('O', 'r', 'v', 's');
  c.latency = 0;
  c.plugDoesChunks = true;
  c.plugType = iplug::kEffect;
  c.plugHasUI = true;
  c.plugWidth = kEditorDesignWidth;
  c.plugHeight = kEditorDesignHeight;
  c.plugMinWidth = kEditorMinWidth;
  c.plugMinHeight = kEditorMinHeight;
  c.plugMaxWidth = kEditorMaxWidth;
  c.plugMaxHeight = kEditorMaxHeight;
  c.plugHostResize = true;
  return c;
}

Ulvanto::Ulvanto(const iplug::InstanceInfo& info) : iplug::IPlugVST3(info, MakeConfig())
{
  mChain.SetOutputGuardEnabled(GuardEnabledFromEnvironment());
  // The hot loops' build: the fastest the processor runs unless named (tests
  // hold every build against the reference loops through the bundle).
  const auto kernel = iplug::platform::GetEnv("ORVESSA_DSP_KERNEL");
  mChain.SetDspKernel(DspKernelFromName(kernel ? kernel->c_str() : nullptr));

  GetParam(kBypass)->InitBool("Bypass", false);
  GetParam(kGain)->InitDouble("Gain", 0., -24., 24., 0.1, "", 0, "", IParam::ShapeLinear(), IParam::kUnitDB, FormatDb);
  GetParam(kAmount)->InitDouble("Amount", 100., 0., 200., 0.1, "", 0, "", IParam::ShapeLinear(),
                                IParam::kUnitPercentage, FormatPercent);
  GetParam(kWidthActive)->InitBool("Width Active", true);
  GetParam(kLimiterActive)->InitBool("Limiter Active", true);
  GetParam(kLimiterThreshold)
    ->InitDouble("Limiter Threshold", 0., -30., 0., 0.1, "", 0, "", IParam::ShapeLinear(), IParam::kUnitDB, FormatDb);
  GetParam(kLimiterCeiling)
    ->InitDouble("Limiter Ceiling", -2., -30., 0., 0.1, "", 0, "", IParam::ShapeLinear(), IParam::kUnitDB, FormatDb);
  GetParam(kLimiterTruePeak)->InitBool("Limiter True Peak", false);
  GetParam(kLimiterHiQuality)->InitBool("Limiter Hi-Quality", false);
  GetParam(kLimiterLink)->InitBool("Limiter Link", false);
  InitEqParams();
  GetParam(kLevelMatch)->InitBool("Level Match", false);

  mColorTheme.store(kThemeDawColor);
  StartUpdateService();
  InstallEditor();
}

Ulvanto::~Ulvanto()
{
  StopUpdateService();
  mHostTrack.Forget();
}

// --- state chunk ---

bool Ulvanto::SerializeState(iplug::IByteChunk& chunk) const
{
  const int32_t tag = kStateTag;
  const int32_t version = kStateChunkVersion;
  const int32_t accent = mColorTheme.load(std::memory_order_relaxed);
  chunk.Put(&tag);
  chunk.Put(&version);
  chunk.Put(&accent);

  // From atomics only: a host may take the state on a worker thread while the
  // editor opens or closes on the UI thread.
  int w = 0, h = 0;
  if (!GetOpenEditorScaledSize(w, h))
  {
    int pw = 0, ph = 0;
    GetEditorSize(pw, ph);
    const float scale = mEditorWindow.CachedScreenScale();
    const double s = scale > 0.f ? scale : 1.0;
    w = RoundHalfAway(pw / s);
    h = RoundHalfAway(ph / s);
  }
  const int32_t w32 = w, h32 = h;
  chunk.Put(&w32);
  chunk.Put(&h32);

  std::string name = mPresets.CurrentName();
  name = name.substr(0, std::strlen(name.c_str()));
  const int32_t n = static_cast<int32_t>(name.size());
  chunk.Put(&n);
  chunk.PutBytes(name.data(), n);

  const int32_t modified = (mPresets.mPresetModified.load() || mPresets.mPresetModifiedPending.load()) ? 1 : 0;
  const int32_t count = kNumParams;
  chunk.Put(&modified);
  chunk.Put(&count);
  for (int i = 0; i < kNumParams; ++i)
  {
    const double v = GetParam(i)->Value();
    if (chunk.Put(&v) < 1)
      return false;
  }
  const int32_t bypass = GetHostBypass() ? 1 : 0;
  chunk.Put(&bypass);
  return true;
}

Ulvanto::StateKind Ulvanto::ParseState(const iplug::IByteChunk& chunk, int startPos, StateFields& f) const
{
  int32_t tag = 0;
  if (startPos < 0 || chunk.Get(&tag, startPos) < 0)
    return StateKind::kBare;
  if (tag != kStateTag)
  {
    // A later format of ours ("ULV" and another digit) is not guessed at: it is refused
    // whole, rather than played with its header read as values and dropped on the next save.
    const uint32_t t = static_cast<uint32_t>(tag);
    const uint32_t digit = t & 0xFFu;
    const bool later = (t & ~0xFFu) == (static_cast<uint32_t>(kStateTag) & ~0xFFu) && digit >= '0' && digit <= '9';
    return later ? StateKind::kDamaged : StateKind::kBare;
  }

  int pos = startPos + 4;
  int32_t version = 0, nameLen = 0;
  for (int32_t* field : {&version, &f.accent, &f.width, &f.height, &nameLen})
    if ((pos = chunk.Get(field, pos)) < 0)
      return StateKind::kDamaged;
  if (nameLen > 0)
  {
    // Names are bounded like a preset file, so that whatever this accepts, the state
    // written back stays far below what the host's setState takes.
    if (static_cast<int64_t>(nameLen) > static_cast<int64_t>(orvessa::presets::kMaxPresetFileBytes) ||
        static_cast<int64_t>(nameLen) > static_cast<int64_t>(chunk.Size()) - pos)
      return StateKind::kDamaged;
    f.name.assign(reinterpret_cast<const char*>(chunk.GetData()) + pos, static_cast<size_t>(nameLen));
    pos += nameLen;
  }
  if ((pos = chunk.Get(&f.modified, pos)) < 0 || (pos = chunk.Get(&f.count, pos)) < 0 || f.count < 0)
    return StateKind::kDamaged;
  // The values and the host-bypass flag after them must all be there.
  if (static_cast<int64_t>(f.count) * 8 + 4 > static_cast<int64_t>(chunk.Size()) - pos)
    return StateKind::kDamaged;
  f.values.resize(static_cast<size_t>(f.count));
  for (auto& v : f.values)
    pos = chunk.Get(&v, pos);
  f.end = pos;
  return StateKind::kTagged;
}

int Ulvanto::MeasureState(const iplug::IByteChunk& chunk, int startPos) const
{
  StateFields f;
  switch (ParseState(chunk, startPos, f))
  {
  case StateKind::kBare:
    return MeasureParams(chunk, startPos);
  case StateKind::kTagged:
    return f.end;
  default:
    return -1;
  }
}

int Ulvanto::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
  // Read and check everything first; a damaged chunk changes nothing.
  StateFields f;
  const StateKind kind = ParseState(chunk, startPos, f);
  if (kind == StateKind::kBare)
    return UnserializeParams(chunk, startPos);
  if (kind == StateKind::kDamaged)
    return -1;

  const int32_t accent = f.accent < 0 || f.accent >= kNumColorThemes ? 0 : f.accent;
  if (mColorTheme.exchange(accent) != accent)
    mRelayoutRequested.store(true);

  int32_t width = f.width, height = f.height;
  if (width > 0 && height > 0 &&
      std::fabs(static_cast<float>(width) / static_cast<float>(height) - kEditorAspectRatio) > 0.01f)
  {
    width = kEditorDesignWidth;
    height = kEditorDesignHeight;
  }
  mStateEditorWidth.store(width);
  mStateEditorHeight.store(height);
  mStateEditorSizePending.store(true);
  if (IsUIThread())
    ApplyStateEditorSize();

  for (int i = 0; i < kNumParams; ++i)
  {
    if (i == kLevelMatch && mPresets.mLoadingPreset.load())
      continue;
    IParam* p = GetParam(i);
    p->Set(i < f.count ? f.values[static_cast<size_t>(i)] : p->GetDefault());
  }

  const std::string name = f.name.substr(0, std::strlen(f.name.c_str()));
  mPresets.SetCurrentName(name);
  mPresets.mPresetModifiedPending.store(f.modified != 0);
  ResetPresetBaseline();

  // Off the UI thread this asks for the UI side to follow at its next tick.
  OnParamReset(iplug::kPresetRecall);
  return f.end;
}

void Ulvanto::ApplyStateEditorSize()
{
  if (!mStateEditorSizePending.exchange(false))
    return;
  const int width = mStateEditorWidth.load(), height = mStateEditorHeight.load();
  // With an editor open the size is not applied here.
  if (GetUI() || width <= 0 || height <= 0)
    return;
  // The stored size is the window at screen scale 1 and reopens as that window, within
  // the limits (the 1 px shorter sizes older versions stored are windows of a scale too,
  // and stay as they are); a size of another shape opens at the largest scale inside it.
  const float stored = mEditorWindow.CachedScreenScale();
  const float s = stored > 0.f && std::isfinite(stored) ? stored : 1.f;
  const float scale = std::clamp(EditorWindowScaleOfSize(width, height, 1.f),
                                 static_cast<float>(kEditorMinWidth) / (kEditorDesignWidth * s),
                                 static_cast<float>(kEditorMaxWidth) * std::max(1.f, s) / (kEditorDesignWidth * s));
  SetEditorSize(iplug::ScaledSide(kEditorDesignWidth, scale, s), iplug::ScaledSide(kEditorDesignHeight, scale, s));
}

void Ulvanto::OnRestoreState()
{
  ApplyStateEditorSize();
  IPlugVST3::OnRestoreState();
}

// --- presets: the pieces the state chunk uses ---

std::string Ulvanto::CurrentPresetName() const { return mPresets.CurrentName(); }

std::vector<double> Ulvanto::SnapshotParamValues() const
{
  std::vector<double> v(kNumParams, 0.0);
  for (int i = 0; i < kNumParams; ++i)
    if (const IParam* p = GetParam(i); p && i != kLevelMatch)
      v[static_cast<size_t>(i)] = p->Value();
  return v;
}

void Ulvanto::ResetPresetBaseline()
{
  // The snapshot itself is replaced by the idle step; the flag stops any comparison with it.
  mPresets.mPresetModified.store(false);
  mPresets.mRetakePresetSnapshot.store(true);
}

void Ulvanto::SetColorTheme(int theme)
{
  if (static_cast<unsigned>(theme) >= static_cast<unsigned>(kNumColorThemes))
    theme = 0;
  if (mColorTheme.exchange(theme) != theme)
    mRelayoutRequested.store(true);
}

iplug::EMsgBoxResult Ulvanto::ShowPresetMessage(const char* text, const char* caption, iplug::EMsgBoxType type)
{
  if (!mEditorWindow.IsUIOpen() || mMessageBoxesOpen > 0)
    return iplug::kNoResult;
  struct Open
  {
    int& count;
    explicit Open(int& c) : count(c) { ++count; }
    ~Open() { --count; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
  } open(mMessageBoxesOpen);
  return ShowMessageBox(text, caption, type);
}

// --- factory ---

namespace {
Steinberg::FUnknown* CreateUlvanto()
{
  auto* plug = new Ulvanto(iplug::InstanceInfo{});
  return static_cast<Steinberg::Vst::IAudioProcessor*>(plug);
}
} // namespace

const iplug::PluginClassInfo& iplug::GetPluginClassInfo()
{
  static const iplug::PluginClassInfo info = [] {
    iplug::PluginClassInfo i;
    i.cidWords = {0x5A3C91E7u, 0x4B2D7F06u, static_cast<uint32_t>(iplug::FourCC('O', 'r', 'v', 's')),
                  static_cast<uint32_t>(iplug::FourCC('O', 'v', 'U', 'l'))};
    i.name = "Ulvanto";
    i.category = "Audio Module Class";
    i.subCategories = "Fx|Dynamics|Mastering";
    i.version = kUlvantoVersion;
    i.sdkVersion = "VST 3.8.1";
    i.classVendor = "";
    i.classFlags = 2; // simple mode supported
    i.factoryVendor = "Orvessa";
    i.factoryUrl = ULVANTO_SITE_BASE_URL;
    i.factoryEmail = "";
    i.create = &CreateUlvanto;
    return i;
  }();
  return info;
}
