/*
 * Fills the platform client's GET request with the fixed settings and the caller's limits, then
 * copies a usable response into HttpResult.
 */
#include "updates/HttpClient.h"

#include <algorithm>

#include "framework/platform/Http.h"

namespace orvessa::licence::platform {

HttpResult HttpGet(const std::string& url, int timeout_s, const std::atomic<bool>* stop)
{
  iplug::platform::HttpGetRequest request;
  request.url = url;
  request.userAgent = kUserAgent;
  request.accept = "application/json";
  // A timeout_s of 0 or less becomes 1. The feed's 8 seconds pass unchanged and give a deadline of
  // 32.
  request.timeoutSeconds = std::clamp(timeout_s, 1, 3600);
  request.deadlineSeconds = request.timeoutSeconds * kDeadlineFactor;
  request.maxBodyBytes = kMaxResponseBytes;
  request.stop = stop;
  iplug::platform::HttpGetResponse response = iplug::platform::HttpGet(request);
  HttpResult r;
  if (response.status <= 0)
    return r;
  r.status = response.status;
  r.body = std::move(response.body);
  r.retry_after_s = response.retryAfterSeconds;
  return r;
}

} // namespace orvessa::licence::platform
