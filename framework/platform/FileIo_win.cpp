/*
 * Reads and writes whole files through Win32 handles, keeping no state between calls. The reader
 * opens first and then checks type and size on the handle, so both describe the very file it
 * reads. The writer creates a new file, writes it in chunks, and deletes it if a write or the
 * close fails.
 */
#include "framework/platform/FileIo.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace iplug::platform {

ReadResult ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out)
{
  out.clear();
  // Full sharing lets the open succeed beside other programs that have the file open for writing
  // or deleting.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // The size comes as two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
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
      // Tested again here because the shared file may grow after the size check.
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

CreateResult CreateAndWriteExclusive(const std::filesystem::path& path, const std::string& bytes)
{
  // CREATE_NEW fails on any existing entry; a reparse point is never followed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? CreateResult::kExists
                                                                                         : CreateResult::kFailed;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size())
  {
    const std::size_t left = bytes.size() - done;
    // WriteFile takes a 32-bit count, so a write is capped at 1 GiB: 2.5 GiB goes out as 1, 1 and
    // 0.5 when each is written in full.
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
      ok = false;
    done += wrote;
  }
  if (!CloseHandle(h))
    ok = false;
  // Deleted only after the close, since the handle was opened without sharing and would block the
  // deletion.
  if (!ok)
    DeleteFileW(path.c_str());
  return ok ? CreateResult::kWritten : CreateResult::kFailed;
}

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

} // namespace iplug::platform
