/*
 * Reads and writes whole files through POSIX descriptors, keeping no state between calls. The
 * reader checks the type by path, checks type and size again on the open descriptor, then gathers
 * the data in blocks under the caller's limit. The writer creates a new file, loops until all
 * bytes are out, and deletes that file if a write or the close fails.
 */
#include "framework/platform/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iplug::platform {

ReadResult ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out)
{
  out.clear();
  struct stat st
  {
  };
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
  // fstat describes the file that was opened, whatever the path names by now.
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
      // End of file comes before the limit test, so a file of exactly maxBytes passes: with a
      // limit of 5000, reads of 4096 and 904 bytes fit, and one more byte would give kTooLarge.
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

CreateResult CreateAndWriteExclusive(const std::filesystem::path& path, const std::string& bytes)
{
  // O_EXCL fails on any existing entry, a dangling link included.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0)
    return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
  bool ok = true;
  std::size_t done = 0;
  while (done < bytes.size())
  {
    // A write may take only part of the data; the next one starts at done.
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0)
    {
      if (errno == EINTR)
        continue;
      ok = false;
      break;
    }
    if (wrote == 0)
    {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // close can report a write error that was held back until now, so success isn't settled before
  // it.
  if (::close(fd) != 0)
    ok = false;
  if (!ok)
    ::unlink(path.c_str());
  return ok ? CreateResult::kWritten : CreateResult::kFailed;
}

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::filesystem::path& path) { ::unlink(path.c_str()); }

} // namespace iplug::platform
