#pragma once
// One blocking HTTP(S) GET through the operating system's client (Http_linux.cpp:
// libcurl; Http_win.cpp: WinHTTP). No state is kept between calls: no connection
// reuse, no cookies, no cache. TLS peers are always verified against the system's
// certificate store; there is no way to switch that off.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace iplug::platform {

struct HttpGetRequest
{
  // Absolute http:// or https:// address; any other scheme fails at once.
  std::string url;
  std::string userAgent;
  // Value of the Accept header; empty sends none.
  std::string accept;
  // Limit, in seconds, of name resolution plus connecting (TLS handshake
  // included), and of every stall while sending or receiving.
  int timeoutSeconds = 8;
  // Limit, in seconds, of the whole exchange (a server dripping bytes never
  // stalls long enough for timeoutSeconds).
  int deadlineSeconds = 32;
  // A longer body fails the whole exchange; enforced while receiving.
  std::size_t maxBodyBytes = 65536;
  // When set and it becomes true, a transfer in progress is abandoned (within
  // about 50 ms) and the call fails. It must outlive the call.
  const std::atomic<bool>* stop = nullptr;
};

struct HttpGetResponse
{
  // Status code of the response; 0 when there was no complete response.
  int status = 0;
  // The body exactly as received (transfer coding removed, content coding kept).
  std::string body;
  // Retry-After when it is whole seconds from 1 to 3600; else 0.
  int retryAfterSeconds = 0;
};

// Redirects are not followed: a 3xx comes back as it is. Any failure (bad
// address, no connection, TLS refused, time-out, deadline, stop, body over the
// cap, a broken transfer) gives {0, empty, 0}: never a partial body.
HttpGetResponse HttpGet(const HttpGetRequest& request);

#if IPLUG_TEST_SEAMS
namespace testing {
// As HttpGet, but trusts only the certificate authorities in caFile (PEM) in
// place of the system's. Verification of the peer and its host name stays on.
// For tests against a local server with a certificate made for the test; only
// the tests' build of this library has it.
HttpGetResponse HttpGetTrustingOnly(const HttpGetRequest& request, const std::string& caFile);
} // namespace testing
#endif

// Parses a Retry-After header value: whole seconds 1..3600 (surrounding blanks
// allowed) give the number; an HTTP date, 0, a larger number, a sign or any
// other text gives 0.
// A header value without CR, LF or NUL (nothing can be smuggled into the request).
inline bool IsSafeHeaderValue(const std::string& v)
{
  return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

inline int ParseRetryAfterSeconds(const std::string& value)
{
  std::size_t b = 0, e = value.size();
  while (b < e && (value[b] == ' ' || value[b] == '\t'))
    ++b;
  while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t'))
    --e;
  if (b == e)
    return 0;
  long n = 0;
  for (std::size_t i = b; i < e; ++i)
  {
    const char c = value[i];
    if (c < '0' || c > '9')
      return 0;
    n = n * 10 + (c - '0');
    if (n > 3600)
      return 0;
  }
  return n >= 1 ? static_cast<int>(n) : 0;
}

} // namespace iplug::platform
