/*
 * Copies, replaces or swaps the name under one mutex, so no thread sees it half written.
 */
#include "plugin/PresetSession.h"

#include <utility>

std::string PresetSession::CurrentName() const
{
  std::lock_guard<std::mutex> lock(mPresetMutex);
  return mCurrentPresetName;
}

void PresetSession::SetCurrentName(std::string name)
{
  std::lock_guard<std::mutex> lock(mPresetMutex);
  mCurrentPresetName = std::move(name);
}

std::string PresetSession::ExchangeCurrentName(std::string name)
{
  std::lock_guard<std::mutex> lock(mPresetMutex);
  // One lock covers both halves, so no other name slips in between.
  std::swap(mCurrentPresetName, name);
  return name;
}
