/*
 * Reads a size-limited regular file whole, creates a file that must not exist yet, and renames one
 * file over another, once with Win32 calls and once with POSIX calls. Both readers check type and
 * size on the open handle, then copy in pieces of up to 4096 bytes. When a step fails, the reader
 * empties its output and the writer deletes the file it made.
 */
#include "presets/FileIo.h"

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

namespace orvessa::presets::detail {

#ifdef _WIN32

ReadResult ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out)
{
  out.clear();
  // Sharing read, write and delete lets other programs go on using, renaming or deleting the file
  // while it is read.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return ReadResult::kFailed;
  ReadResult result = ReadResult::kOk;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
  {
    result = ReadResult::kNotRegular;
  }
  else
  {
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes)
      result = ReadResult::kTooLarge;
  }
  if (result == ReadResult::kOk)
  {
    char buf[4096];
    for (;;)
    {
      DWORD got = 0;
      if (!ReadFile(h, buf, sizeof buf, &got, nullptr))
      {
        result = ReadResult::kFailed;
        break;
      }
      if (got == 0)
        break;
      // The limit is checked for each piece as well, because a file shared for writing can grow.
      // With maxBytes 5000, pieces of 4096 and 904 bytes pass; one more byte gives kTooLarge.
      if (out.size() + got > maxBytes)
      {
        result = ReadResult::kTooLarge;
        break;
      }
      out.append(buf, got);
    }
  }
  CloseHandle(h);
  if (result != ReadResult::kOk)
    out.clear();
  return result;
}

bool CreateAndWriteExclusive(const std::filesystem::path& path, const std::string& bytes)
{
  // CREATE_NEW fails on any existing entry; a reparse point is never followed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Returns before the cleanup below, so an entry that was already there is not deleted.
  if (h == INVALID_HANDLE_VALUE)
    return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size())
  {
    const std::size_t left = bytes.size() - done;
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 0x40000000
    // bytes.
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
      ok = false;
    done += wrote;
  }
  if (!CloseHandle(h))
    ok = false;
  // The handle was opened without sharing, so deleting by path works only after it is closed.
  if (!ok)
    DeleteFileW(path.c_str());
  return ok;
}

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
  // and a delete.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

#else

ReadResult ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out)
{
  out.clear();
  struct stat st{};
  // Look before opening: FIFOs and devices are never opened at all.
  if (::stat(path.c_str(), &st) != 0)
    return ReadResult::kFailed;
  if (!S_ISREG(st.st_mode))
    return ReadResult::kNotRegular;
  // Non-blocking in case the entry was swapped for a FIFO since the look.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return ReadResult::kFailed;
  ReadResult result = ReadResult::kOk;
  // Repeats the checks on the descriptor, since the path may by now name another file than the one
  // stat saw.
  if (::fstat(fd, &st) != 0)
    result = ReadResult::kFailed;
  else if (!S_ISREG(st.st_mode))
    result = ReadResult::kNotRegular;
  else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes)
    result = ReadResult::kTooLarge;
  if (result == ReadResult::kOk)
  {
    char buf[4096];
    for (;;)
    {
      const ssize_t got = ::read(fd, buf, sizeof buf);
      if (got < 0)
      {
        if (errno == EINTR)
          continue;
        result = ReadResult::kFailed;
        break;
      }
      if (got == 0)
        break;
      // The file may grow after the size check.
      if (out.size() + static_cast<std::size_t>(got) > maxBytes)
      {
        result = ReadResult::kTooLarge;
        break;
      }
      out.append(buf, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (result != ReadResult::kOk)
    out.clear();
  return result;
}

bool CreateAndWriteExclusive(const std::filesystem::path& path, const std::string& bytes)
{
  // O_EXCL fails on any existing entry, a dangling link included.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  bool ok = true;
  std::size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0)
    {
      if (errno == EINTR)
        continue;
      ok = false;
      break;
    }
    // Counts as a failure, because repeating a write that makes no progress could loop forever.
    if (wrote == 0)
    {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Some file systems report a delayed write error only at close, so its result counts too.
  if (::close(fd) != 0)
    ok = false;
  if (!ok)
    ::unlink(path.c_str());
  return ok;
}

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
  // rename replaces an existing file in one step and fails across file systems.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

#endif

} // namespace orvessa::presets::detail
