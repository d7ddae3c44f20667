#pragma once
// A throw-away user data folder for preset tests: XDG_DATA_HOME points into a
// fresh temporary folder for the life of the fixture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace presets_test {

class TempDataHome : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ulvanto-presets-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    if (const char* old = std::getenv("XDG_DATA_HOME"))
      oldXdg = old;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
  }

  void TearDown() override
  {
    if (oldXdg)
      ::setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::filesystem::path root;
  std::optional<std::string> oldXdg;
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
template <class Fn>
auto WithoutBlockingOn(const std::filesystem::path& fifo, Fn fn)
{
  auto done = std::async(std::launch::async, fn);
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
  {
    ADD_FAILURE() << "blocked on " << fifo;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
      ::close(fd);
  }
  return done.get();
}

} // namespace presets_test
