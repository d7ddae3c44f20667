/*
 * Reads small files whole, swaps in new contents through a temporary file, and builds the shared
 * data folder path. The platform layer does the disk work; the code here supplies size limits and
 * temporary names. Exceptions are caught at the three public functions, so callers see failure
 * only as an empty optional, false or an empty path.
 */
#include "updates/Files.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

#include "framework/platform/FileIo.h"

namespace orvessa::files {
namespace {

constexpr int kTempNameAttempts = 8;

// random_device may throw when it finds no entropy source, so the failure is absorbed here and a
// clock-seeded generator takes over.
uint32_t RandomValue()
{
  try
  {
    std::random_device rd;
    return static_cast<uint32_t>(rd());
  }
  catch (...)
  {
    // No entropy source: the exclusive create still keeps writers apart.
    static std::mt19937 fallback(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return static_cast<uint32_t>(fallback());
  }
}

// For updates.json and the value 123 this gives updates.json.tmp-123. Staying in the target's own
// folder keeps the later rename within one file system.
std::filesystem::path TempPathFor(const std::filesystem::path& target)
{
  std::filesystem::path name = target.filename();
  name += ".tmp-" + std::to_string(RandomValue());
  return target.parent_path() / name;
}

std::optional<std::string> ReadRegular(const std::filesystem::path& path, std::size_t maxBytes)
{
  std::string out;
  if (iplug::platform::ReadRegularFile(path, maxBytes, out) != iplug::platform::ReadResult::kOk)
    return std::nullopt;
  return out;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t max_bytes)
{
  try
  {
    if (path.empty())
      return std::nullopt;
    return ReadRegular(path, max_bytes);
  }
  catch (...)
  {
    return std::nullopt;
  }
}

bool WriteFileAtomically(const std::filesystem::path& target, const std::string& text)
{
  try
  {
    // Several instances may write the same file at once: each uses its own temporary name.
    return iplug::platform::ReplaceFileAtomically(
      target, text, [&target] { return TempPathFor(target); }, kTempNameAttempts);
  }
  catch (...)
  {
    return false;
  }
}

std::filesystem::path MakerDataFolder(const std::string& base)
{
  try
  {
    if (base.empty())
      return {};
    // Going through u8string makes the path read the bytes as UTF-8 on Windows too, where a plain
    // narrow string would use the active code page.
    std::filesystem::path p(std::u8string(base.begin(), base.end()));
    if (!p.is_absolute())
      return {};
    // Strip trailing separators, keeping the root.
    while (p.has_relative_path() && !p.has_filename())
      p = p.parent_path();
    return p / "Orvessa" / "Licences";
  }
  catch (...)
  {
    return {};
  }
}

} // namespace orvessa::files
