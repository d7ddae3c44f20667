#pragma once
// The maker's HTTP GET: the platform client with the maker's request (user agent,
// Accept header, body cap, time-outs).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvessa::licence::platform {

// The outcome of one exchange; {0, empty, 0} when there was no usable response.
struct HttpResult
{
  int32_t status = 0;
  std::string body;
  // Retry-After as whole seconds 1..3600; else 0.
  int32_t retry_after_s = 0;
};

// The largest body accepted; a longer one fails the whole exchange.
constexpr std::size_t kMaxResponseBytes = 65536;
constexpr const char* kUserAgent = "Orvessa plug-in";
// The whole exchange may take this many times timeout_s (resolve, connect,
// send, receive); it bounds a server that keeps dripping bytes.
constexpr int kDeadlineFactor = 4;

// GET url (http or https, UTF-8) with "Accept: application/json", no redirects
// followed (a 3xx is returned as it is), no cookies. timeout_s bounds name
// resolution plus connecting and every stall; stop, when given and set, aborts
// the exchange in progress.
HttpResult HttpGet(const std::string& url, int timeout_s, const std::atomic<bool>* stop = nullptr);

} // namespace orvessa::licence::platform

namespace orvessa::updates {
// The time-out of the update check's feed request.
constexpr int kHttpTimeoutSeconds = 8;
} // namespace orvessa::updates
