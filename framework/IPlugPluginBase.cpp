/*
 * Builds the parameter list, moves parameter values between plug-in, editor and byte chunk, and
 * keeps editor sizes readable from other threads. A restore runs in a fixed order: measure the
 * chunk, read into a temporary, set the parameters, then announce them through OnParamReset. On
 * the UI thread that reaches OnParamChangeUI directly; elsewhere it only raises a flag, which
 * RunPendingUIRefresh consumes later.
 */
#include "framework/IPlugPluginBase.h"

#include <cstdio>
#include <vector>

namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams)
{
  mParams.reserve(static_cast<size_t>(nParams > 0 ? nParams : 0));
  for (int i = 0; i < nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

void IEditorDelegate::SendCurrentParamValuesFromDelegate()
{
  if (!mParamToUIFunc)
    return;
  for (int i = 0; i < NParams(); ++i)
    mParamToUIFunc(i, GetParam(i)->GetNormalized());
}

void IEditorDelegate::RunPendingUIRefresh()
{
  // The exchange clears the flag before the work starts, so a request made during the refresh
  // stays pending for the next call.
  if (!mUIRefreshPending.exchange(false))
    return;
  for (int i = 0; i < NParams(); ++i)
    OnParamChangeUI(i, kPresetRecall);
  OnRestoreState();
}

void IEditorDelegate::GetEditorSize(int& width, int& height) const
{
  // A single load, so width and height come from the same store.
  const uint64_t size = mEditorSize.load();
  width = UnpackWidth(size);
  height = UnpackHeight(size);
}

bool IEditorDelegate::GetOpenEditorScaledSize(int& width, int& height) const
{
  const uint64_t size = mOpenEditorScaledSize.load();
  if (size == 0)
    return false;
  width = UnpackWidth(size);
  height = UnpackHeight(size);
  return true;
}

EMsgBoxResult IEditorDelegate::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type)
{
  return mMessageBoxFunc ? mMessageBoxFunc(text, caption, type) : kNoResult;
}

IPluginBase::IPluginBase(const Config& config)
    : IEditorDelegate(config.nParams), mConfig(config), mPluginName(config.pluginName ? config.pluginName : ""),
      mProductName(config.productName ? config.productName : ""), mMfrName(config.mfrName ? config.mfrName : "")
{
  // The copied Config still points at the caller's strings; aim it at this object's own copies,
  // which are empty where the caller passed null.
  mConfig.pluginName = mPluginName.c_str();
  mConfig.productName = mProductName.c_str();
  mConfig.mfrName = mMfrName.c_str();
  SetEditorSize(config.plugWidth, config.plugHeight);
}

IPluginBase::~IPluginBase() = default;

std::string IPluginBase::GetPluginVersionStr() const
{
  char buf[32];
  const int v = mConfig.vendorVersion;
  // For example, 0x00010203 gives "1.2.3".
  std::snprintf(buf, sizeof buf, "%d.%d.%d", (v >> 16) & 0xFFFF, (v >> 8) & 0xFF, v & 0xFF);
  return buf;
}

void IPluginBase::OnParamReset(EParamSource source)
{
  const bool uiThread = IsUIThread();
  for (int i = 0; i < NParams(); ++i)
  {
    OnParamChange(i, source, -1);
    if (uiThread)
      OnParamChangeUI(i, source);
  }
  if (!uiThread)
    RequestUIRefresh();
}

int IPluginBase::MeasureParams(const IByteChunk& chunk, int startPos) const
{
  // Only values each parameter can hold, as the bare writer gives them: bytes of
  // anything else (another format, another plug-in's state) are not read as values.
  int pos = startPos < 0 ? -1 : startPos;
  for (int i = 0; i < NParams() && pos >= 0; ++i)
  {
    // Keeps 0.0 when the read fails; pos is then already -1, and the range test cannot revive it.
    double v = 0.0;
    pos = chunk.Get(&v, pos);
    const IParam* p = GetParam(i);
    if (!(v >= p->GetMin() && v <= p->GetMax())) // NaN fails both
      pos = -1;
  }
  return pos;
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
  {
    const double v = GetParam(i)->Value();
    chunk.Put(&v);
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  if (MeasureParams(chunk, startPos) < 0)
    return -1;
  std::vector<double> values(static_cast<size_t>(NParams()));
  int pos = startPos;
  for (auto& v : values)
    pos = chunk.Get(&v, pos);
  for (int i = 0; i < NParams(); ++i)
    GetParam(i)->Set(values[static_cast<size_t>(i)]);
  // Comes after the last Set, so an OnParamChange that reads other parameters finds restored
  // values, not a mix of old and new.
  OnParamReset(kPresetRecall);
  return pos;
}

} // namespace iplug
