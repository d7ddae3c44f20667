#pragma once
// A throw-away user data folder for preset tests. On Linux XDG_DATA_HOME points
// into a fresh temporary folder for the life of the fixture; Windows has no such
// variable, so there the user's own local application-data folder is used, only
// while it holds no Ulvanto folder (tools/windows.sh runs the tests in a fresh
// wine prefix), and its Ulvanto folder is removed afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "framework/platform/Platform.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#include "support/TestFiles.h"

namespace presets_test {

class TempDataHome : public ::testing::Test
{
protected:
  void SetUp() override
  {
    root = testsupport::MakeTempDir("ulvanto-presets");
    ASSERT_FALSE(root.empty());
#if defined(_WIN32)
    const std::string appData = iplug::platform::UserLocalAppDataFolder();
    ASSERT_FALSE(appData.empty());
    dataHome = std::filesystem::path(std::u8string(appData.begin(), appData.end()));
    if (std::filesystem::exists(dataHome / "Ulvanto"))
      GTEST_SKIP() << "would touch the user's own presets in " << (dataHome / "Ulvanto").string();
    ownsDataHome = true;
#else
    dataHome = root;
    if (const char* old = std::getenv("XDG_DATA_HOME"))
      oldXdg = old;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
#endif
  }

  void TearDown() override
  {
    std::error_code ec;
#if defined(_WIN32)
    if (ownsDataHome)
      std::filesystem::remove_all(dataHome / "Ulvanto", ec);
#else
    if (oldXdg)
      ::setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
#endif
    std::filesystem::remove_all(root, ec);
  }

  // Scratch space of the test.
  std::filesystem::path root;
  // The folder whose Ulvanto/Presets the plug-in uses.
  std::filesystem::path dataHome;
  std::optional<std::string> oldXdg;
  bool ownsDataHome = false;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// n bytes of a state chunk: the ULV1 tag, then a recognisable pattern.
inline std::vector<uint8_t> MakeState(std::size_t n)
{
  std::vector<uint8_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint8_t tag[4] = {'1', 'V', 'L', 'U'};
  for (std::size_t i = 0; i < 4 && i < n; ++i)
    s[i] = tag[i];
  return s;
}

// Runs fn; should it hang on the FIFO, a writer is opened to release it so
// that the test fails instead of hanging.
template <class Fn> auto WithoutBlockingOn(const std::filesystem::path& fifo, Fn fn)
{
  auto done = std::async(std::launch::async, fn);
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
  {
    ADD_FAILURE() << "blocked on " << fifo.string();
#if !defined(_WIN32)
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
      ::close(fd);
#endif
  }
  return done.get();
}

} // namespace presets_test
