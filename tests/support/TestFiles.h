#pragma once
// Scratch folders and the special files some tests plant, on both platforms.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace testsupport {

// A new, empty folder under the system's temporary folder (the caller removes
// it); empty when none could be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix)
{
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec)
    return {};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    const std::filesystem::path p = base / (prefix + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p, ec) && !ec)
      return p;
  }
  return {};
}

// A FIFO at p; false where the platform has none (Windows).
inline bool PlantFifo(const std::filesystem::path& p)
{
#if defined(_WIN32)
  (void)p;
  return false;
#else
  return ::mkfifo(p.c_str(), 0600) == 0;
#endif
}

// A symbolic link; false where the system refuses one (Windows without the
// privilege, wine).
inline bool PlantLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

} // namespace testsupport
