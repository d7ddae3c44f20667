/*
 * Binds a listener to a port the system picks, then serves on its own thread: accept, read the
 * request head, record and count it, run the handler, close. Tests read the count and the last
 * head from their own thread, hence the atomics and the mutex. The stop flag is shared with the
 * handler through Connection, so a long response ends soon after the destructor sets it. Static
 * helpers build response bytes for handlers, and HeaderLines splits a recorded head for
 * comparison.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client: one thread,
// one connection at a time, the response written by a handler. Every loop is
// bounded and ends when the server is destroyed.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

namespace net {
#if defined(_WIN32)
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
// There is no MSG_DONTWAIT in this branch; the peek in Pause comes after a poll that found the
// socket ready, so it does not wait.
constexpr int kSendFlags = 0, kPeekNowFlags = MSG_PEEK, kShutWrite = SD_SEND;
inline int Poll(pollfd* p, int ms) { return WSAPoll(p, 1, ms); }
inline void Close(Socket s) { closesocket(s); }
inline Socket Accept(Socket l) { return accept(l, nullptr, nullptr); }
inline Socket TcpSocket()
{
  static WSADATA data;
  // A function-local static, so Winsock starts once, on the first socket. If that fails, the
  // caller gets the same value as for a failed socket.
  static const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  return started ? socket(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
// MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE would end
// the test process.
constexpr int kSendFlags = MSG_NOSIGNAL, kPeekNowFlags = MSG_PEEK | MSG_DONTWAIT, kShutWrite = SHUT_WR;
inline int Poll(pollfd* p, int ms) { return ::poll(p, 1, ms); }
inline void Close(Socket s) { ::close(s); }
inline Socket Accept(Socket l) { return ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC); }
inline Socket TcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
#endif
} // namespace net

class LoopbackHttpServer
{
public:
  struct Connection
  {
    net::Socket fd = net::kNoSocket;
    // Request line and header lines, CRLF-separated, without the blank line.
    std::string head;
    // Points at the server's own flag. It stays valid during a handler call because the destructor
    // joins the thread before the members go.
    const std::atomic<bool>* stopping = nullptr;

    std::string Path() const
    {
      // For "GET /a HTTP/1.1", a is 3 and b is 6, so the result is the 2 characters from 4: "/a".
      // Without a space a is npos, a + 1 wraps to 0, the second search fails too and the path is
      // empty.
      const auto a = head.find(' ');
      const auto b = head.find(' ', a + 1);
      return a == std::string::npos || b == std::string::npos ? std::string() : head.substr(a + 1, b - a - 1);
    }
    bool Send(std::string_view bytes) const
    {
      while (!bytes.empty())
      {
        // send may take just part of the bytes, so the loop goes on with the rest. The cap of 1
        // MiB per call keeps the length within int.
        const auto n =
          ::send(fd, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)), net::kSendFlags);
        if (n <= 0)
          return false;
        bytes.remove_prefix(static_cast<size_t>(n));
      }
      return true;
    }
    // Sleeps up to ms; false when the server is stopping or the peer has gone.
    bool Pause(int ms) const
    {
      // Waits in steps of 10 ms so that a stop or a lost peer is noticed quickly. Steps are
      // counted, not measured: unread input makes poll return early and shortens the pause.
      for (int waited = 0; waited < ms; waited += 10)
      {
        if (stopping->load())
          return false;
        pollfd p{fd, POLLIN, 0};
        if (net::Poll(&p, 10) > 0)
        {
          char c;
          // Peeking leaves the byte in the queue. Readable with a result of 0 means that the peer
          // closed; a negative result is an error.
          if (::recv(fd, &c, 1, net::kPeekNowFlags) <= 0)
            return false;
        }
      }
      return !stopping->load();
    }
  };

  using Handler = std::function<void(const Connection&)>;

  explicit LoopbackHttpServer(Handler handler) : mHandler(std::move(handler))
  {
    mListen = net::TcpSocket();
    int one = 1;
    ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, so test runs side by side do not collide;
    // getsockname below reads the choice back.
    a.sin_port = 0;
    if (mListen == net::kNoSocket || ::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(mListen, 8) != 0)
      return;
    socklen_t len = sizeof a;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    // Started last, when the listener and port are set. After an early return above there is no
    // thread and Port() stays 0.
    mThread = std::thread([this] { Serve(); });
  }

  ~LoopbackHttpServer()
  {
    // Flag, join, then close: Serve still polls mListen until the join returns.
    mStopping = true;
    if (mThread.joinable())
      mThread.join();
    if (mListen != net::kNoSocket)
      net::Close(mListen);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t Port() const { return mPort; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
  int RequestCount() const { return mRequests.load(); }
  std::string LastHead() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastHead;
  }

  // A complete response with Content-Length; the connection closes after it.
  static std::string Response(int status, const std::string& body, const std::string& extraHeaders = "")
  {
    // extraHeaders must end each line with CRLF, as in "Retry-After: 120\r\n", because the blank
    // line follows directly.
    return "HTTP/1.1 " + std::to_string(status) + " Test\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
  }
  // The same body in chunks of chunkSize bytes.
  static std::string ChunkedResponse(int status, const std::string& body, size_t chunkSize)
  {
    std::string r =
      "HTTP/1.1 " + std::to_string(status) + " Test\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[32];
    // chunkSize must not be 0, or i would never advance. Sizes are written in hex: 65537 bytes in
    // chunks of 1000 give 65 chunks headed 3e8 and a last one of 537 bytes headed 219.
    for (size_t i = 0; i < body.size(); i += chunkSize)
    {
      const size_t n = std::min(chunkSize, body.size() - i);
      std::snprintf(size, sizeof size, "%zx\r\n", n);
      r += size;
      r.append(body, i, n);
      r += "\r\n";
    }
    return r + "0\r\n\r\n";
  }

private:
  void Serve()
  {
    while (!mStopping)
    {
      pollfd p{mListen, POLLIN, 0};
      // The short timeout brings the loop back to the stop flag even when no client connects.
      if (net::Poll(&p, 20) <= 0)
        continue;
      const net::Socket fd = net::Accept(mListen);
      if (fd == net::kNoSocket)
        continue;
      Connection c;
      c.fd = fd;
      c.stopping = &mStopping;
      if (ReadHead(fd, c.head))
      {
        {
          // The lock covers just the copy, so the handler runs without it and LastHead never waits
          // for a slow response.
          std::lock_guard<std::mutex> lock(mMutex);
          mLastHead = c.head;
        }
        // Counted before the handler runs: a test can see the request while its response is still
        // being written.
        ++mRequests;
        mHandler(c);
      }
      ::shutdown(fd, net::kShutWrite);
      net::Close(fd);
    }
  }

  bool ReadHead(net::Socket fd, std::string& head)
  {
    std::string buf;
    // A silent client is dropped after 250 polls of 20 ms, about 5 s. The size is checked before
    // each read, so buf may pass 16384 by less than one read of 2048.
    for (int i = 0; i < 250 && !mStopping && buf.size() < 16384; ++i)
    {
      pollfd p{fd, POLLIN, 0};
      if (net::Poll(&p, 20) <= 0)
        continue;
      char tmp[2048];
      const auto n = ::recv(fd, tmp, sizeof tmp, 0);
      if (n <= 0)
        return false;
      buf.append(tmp, static_cast<size_t>(n));
      // Searches the whole buffer, since the blank line may be split over two reads. Bytes after
      // it are dropped.
      if (const auto end = buf.find("\r\n\r\n"); end != std::string::npos)
      {
        head = buf.substr(0, end);
        return true;
      }
    }
    return false;
  }

  Handler mHandler;
  net::Socket mListen = net::kNoSocket;
  uint16_t mPort = 0;
  std::atomic<bool> mStopping{false};
  std::atomic<int> mRequests{0};
  mutable std::mutex mMutex;
  std::string mLastHead;
  std::thread mThread;
};

// The header lines of a request head (after the request line), as name/value.
inline std::vector<std::pair<std::string, std::string>> HeaderLines(const std::string& head)
{
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos)
  {
    pos += 2;
    // ReadHead cuts off the final CRLF, so the last line finds no end: it runs to the end of head,
    // and pos = npos then stops the loop.
    const size_t end = head.find("\r\n", pos);
    const std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
    {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ')
        ++v;
      out.emplace_back(line.substr(0, colon), line.substr(v));
    }
    pos = end;
  }
  return out;
}

} // namespace testsupport
