/*
 * Replaces a file's whole content by writing a temporary file first and renaming it over the
 * target, so the old content stays in place until the rename.
 */
#include "framework/platform/FileIo.h"

#include <system_error>

namespace iplug::platform {

bool ReplaceFileAtomically(const std::filesystem::path& target, const std::string& bytes,
                           const std::function<std::filesystem::path()>& tempPath, int attempts)
{
  if (target.empty() || !target.has_filename())
    return false;
  std::error_code ec;
  if (target.has_parent_path())
    std::filesystem::create_directories(target.parent_path(), ec);
  for (int attempt = 0; attempt < attempts; ++attempt)
  {
    const std::filesystem::path temp = tempPath();
    switch (CreateAndWriteExclusive(temp, bytes))
    {
    case CreateResult::kExists:
      // Goes on with the for loop, not the switch: only a taken name earns another attempt.
      continue;
    case CreateResult::kFailed:
      return false;
    case CreateResult::kWritten:
      break;
    }
    if (ReplaceByRename(temp, target))
      return true;
    RemoveFile(temp);
    return false;
  }
  return false;
}

} // namespace iplug::platform
