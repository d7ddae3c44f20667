#include "updates/Files.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvessa::files {
namespace {

constexpr int kTempNameAttempts = 8;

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
    static std::mt19937 fallback(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
    return static_cast<uint32_t>(fallback());
  }
}

std::filesystem::path TempPathFor(const std::filesystem::path& target)
{
  std::filesystem::path name = target.filename();
  name += ".tmp-" + std::to_string(RandomValue());
  return target.parent_path() / name;
}

#ifdef _WIN32

std::optional<std::string> ReadRegular(const std::filesystem::path& path, std::size_t maxBytes)
{
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::nullopt;
  std::optional<std::string> result;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
  {
    std::string out;
    char buf[8192];
    bool ok = true;
    while (out.size() <= maxBytes)
    {
      DWORD got = 0;
      if (!ReadFile(h, buf, sizeof buf, &got, nullptr))
      {
        ok = false;
        break;
      }
      if (got == 0)
        break;
      out.append(buf, got);
    }
    if (ok && out.size() <= maxBytes)
      result = std::move(out);
  }
  CloseHandle(h);
  return result;
}

// 1: written, 0: failed, -1: the name is taken.
int CreateAndWrite(const std::filesystem::path& path, const std::string& bytes)
{
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? -1 : 0;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size())
  {
    const std::size_t left = bytes.size() - done;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
      ok = false;
    done += wrote;
  }
  if (!CloseHandle(h))
    ok = false;
  if (!ok)
    DeleteFileW(path.c_str());
  return ok ? 1 : 0;
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to)
{
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

void RemoveFile(const std::filesystem::path& path)
{
  DeleteFileW(path.c_str());
}

#else

std::optional<std::string> ReadRegular(const std::filesystem::path& path, std::size_t maxBytes)
{
  struct stat st{};
  // Look before opening, so that a FIFO or a device is never opened at all.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  // Non-blocking in case the entry was swapped for a FIFO since the look.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::optional<std::string> result;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
  {
    std::string out;
    char buf[8192];
    bool ok = true;
    // Stops as soon as one byte more than allowed has arrived.
    while (out.size() <= maxBytes)
    {
      const std::size_t want = std::min<std::size_t>(sizeof buf, maxBytes + 1 - out.size());
      const ssize_t got = ::read(fd, buf, want);
      if (got < 0)
      {
        if (errno == EINTR)
          continue;
        ok = false;
        break;
      }
      if (got == 0)
        break;
      out.append(buf, static_cast<std::size_t>(got));
    }
    if (ok && out.size() <= maxBytes)
      result = std::move(out);
  }
  ::close(fd);
  return result;
}

// 1: written, 0: failed, -1: the name is taken.
int CreateAndWrite(const std::filesystem::path& path, const std::string& bytes)
{
  // O_EXCL fails on any existing entry, a dangling link included.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0)
    return errno == EEXIST ? -1 : 0;
  bool ok = true;
  std::size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
    {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0)
    ok = false;
  if (!ok)
    ::unlink(path.c_str());
  return ok ? 1 : 0;
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to)
{
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::filesystem::path& path)
{
  ::unlink(path.c_str());
}

#endif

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
    if (target.empty() || !target.has_filename())
      return false;
    std::error_code ec;
    if (target.has_parent_path())
      std::filesystem::create_directories(target.parent_path(), ec);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt)
    {
      const std::filesystem::path temp = TempPathFor(target);
      const int created = CreateAndWrite(temp, text);
      if (created < 0)
        continue;
      if (created == 0)
        return false;
      if (ReplaceWith(temp, target))
        return true;
      RemoveFile(temp);
      return false;
    }
    return false;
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
