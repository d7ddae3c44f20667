/*
 * Performs one GET by driving a libcurl easy handle through the multi interface, which lets the
 * calling thread look at the stop flag between short waits. Perform rejects unusable input first,
 * then sets the options, then loops until the transfer reports a result, an error occurs or stop
 * is set. libcurl calls OnBody and OnHeader from inside curl_multi_perform on that same thread, so
 * the Transfer they fill needs no lock. A response is built only after the result, the size cap
 * and the status code have passed; otherwise the caller gets the empty failure value.
 */
#include "framework/platform/Http.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string_view>

#include <curl/curl.h>

namespace iplug::platform {
namespace {

constexpr std::size_t kMaxHostBytes = 255;
// Same limit as in the Windows code, whose 2048-unit path buffer includes a terminator.
constexpr std::size_t kMaxPathBytes = 2047;
constexpr std::size_t kMaxUrlBytes = 8192;
// Longest single wait in Perform, and so the bound on how late a stop request is noticed while the
// transfer is idle.
constexpr long kPollSliceMs = 50;

bool CurlReady()
{
  // A function-local static is initialised once even when several threads make their first call
  // together. A failed start is remembered too, so later calls fail as well.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Keeps SIGPIPE away from the calling thread while a transfer runs: blocked for
// the duration, and one raised meanwhile is taken off the pending set again.
class SigpipeBlock
{
public:
  SigpipeBlock()
  {
    sigemptyset(&mPipe);
    sigaddset(&mPipe, SIGPIPE);
    mBlocked = pthread_sigmask(SIG_BLOCK, &mPipe, &mOld) == 0;
    sigset_t pending;
    sigemptyset(&pending);
    // A SIGPIPE that was already waiting before the transfer is not ours, so the destructor must
    // leave it pending.
    mWasPending = mBlocked && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }

  ~SigpipeBlock()
  {
    if (!mBlocked)
      return;
    if (!mWasPending)
    {
      sigset_t pending;
      sigemptyset(&pending);
      if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1)
      {
        // With a zero timeout sigtimedwait takes the pending signal or returns at once. Only an
        // interruption (EINTR) is worth another try, four in all.
        const timespec zero{0, 0};
        for (int i = 0; i < 4; ++i)
          if (sigtimedwait(&mPipe, nullptr, &zero) >= 0 || errno != EINTR)
            break;
      }
    }
    // The old mask comes back last: unblocking while our SIGPIPE is still pending would deliver
    // it, and its default action ends the process.
    pthread_sigmask(SIG_SETMASK, &mOld, nullptr);
  }

  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
  sigset_t mPipe{};
  sigset_t mOld{};
  bool mBlocked = false;
  bool mWasPending = false;
};

struct EasyHandle
{
  CURL* h = curl_easy_init();
  ~EasyHandle()
  {
    if (h)
      curl_easy_cleanup(h);
  }
};

struct MultiHandle
{
  CURLM* h = curl_multi_init();
  ~MultiHandle()
  {
    if (h)
      curl_multi_cleanup(h);
  }
};

struct UrlHandle
{
  CURLU* h = curl_url();
  ~UrlHandle()
  {
    if (h)
      curl_url_cleanup(h);
  }
};

struct HeaderList
{
  curl_slist* h = nullptr;
  ~HeaderList()
  {
    if (h)
      curl_slist_free_all(h);
  }
  bool Add(const std::string& line)
  {
    // On failure curl_slist_append returns null and leaves the list as it was, so h changes only
    // on success and the destructor can still free the old list.
    curl_slist* n = curl_slist_append(h, line.c_str());
    if (!n)
      return false;
    h = n;
    return true;
  }
};

struct Transfer
{
  std::string body;
  std::size_t cap = 0;
  bool overCap = false;
  std::string retryAfter;
  bool haveRetryAfter = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The body never grows past cap, so the subtraction cannot wrap. With cap 65536 and 60000 bytes
  // held, a chunk of 5536 is taken and one of 5537 refused.
  if (n > t->cap - t->body.size())
  {
    t->overCap = true;
    return 0; // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

// Only s is folded, and only its ASCII letters, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
  if (s.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i)
  {
    char c = s[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
  // libcurl passes one header line per call without a terminating NUL, hence the view with an
  // explicit length. Returning anything but n would abort the transfer.
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/")
  {
    // A new response (after an interim 1xx): only the last one's headers count.
    t->retryAfter.clear();
    t->haveRetryAfter = false;
  }
  else if (!t->haveRetryAfter && StartsWithNoCase(line, "retry-after:"))
  {
    // 12 is the length of "retry-after:". From "Retry-After: 120\r\n" this leaves " 120", and
    // ParseRetryAfterSeconds drops the blank.
    line.remove_prefix(12);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.remove_suffix(1);
    // A value this long is no valid number of seconds.
    t->retryAfter.assign(line.size() <= 64 ? line : std::string_view("x"));
    t->haveRetryAfter = true;
  }
  return n;
}

// Parses and checks the address: explicit http or https scheme, a host of at
// most 255 bytes, a path of at most 2047 bytes.
bool ParseUrl(CURLU* u, const std::string& url)
{
  if (url.empty() || url.size() > kMaxUrlBytes || url.find('\0') != std::string::npos)
    return false;
  // Without flags libcurl does not guess a missing scheme, so "host/path" is refused here.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return false;
  bool ok = true;
  char* part = nullptr;
  if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) != CURLUE_OK || !part ||
      (std::strcmp(part, "http") != 0 && std::strcmp(part, "https") != 0))
    ok = false;
  curl_free(part);
  // Once ok is false the next curl_url_get is skipped; without this reset the curl_free after it
  // would free the same string twice.
  part = nullptr;
  if (ok && (curl_url_get(u, CURLUPART_HOST, &part, 0) != CURLUE_OK || !part || part[0] == '\0' ||
             std::strlen(part) > kMaxHostBytes))
    ok = false;
  curl_free(part);
  part = nullptr;
  if (ok && (curl_url_get(u, CURLUPART_PATH, &part, 0) != CURLUE_OK || !part || std::strlen(part) > kMaxPathBytes))
    ok = false;
  curl_free(part);
  return ok;
}

HttpGetResponse Perform(const HttpGetRequest& request, const std::string* caFile)
{
  const HttpGetResponse failed{};
  if (request.stop && request.stop->load(std::memory_order_relaxed))
    return failed;
  if (!IsSafeHeaderValue(request.userAgent) || !IsSafeHeaderValue(request.accept))
    return failed;
  if (caFile && (caFile->empty() || caFile->find('\0') != std::string::npos))
    return failed;
  if (!CurlReady())
    return failed;

  // Declared before the easy handle so that it is destroyed after it: with CURLOPT_CURLU the easy
  // handle refers to this object.
  UrlHandle url;
  if (!url.h || !ParseUrl(url.h, request.url))
    return failed;

  EasyHandle easy;
  MultiHandle multi;
  HeaderList headers;
  if (!easy.h || !multi.h)
    return failed;
  // A header line with nothing after the colon makes libcurl leave out its own default Accept
  // header.
  if (!headers.Add(request.accept.empty() ? std::string("Accept:") : "Accept: " + request.accept))
    return failed;

  Transfer t;
  // The cap works twice: CURLOPT_MAXFILESIZE_LARGE below refuses a too large announced length
  // early, and OnBody catches bodies whose length was not announced.
  t.cap = request.maxBodyBytes;
  // Clamping turns 0 and negative numbers into one second; libcurl would read a 0 as its own
  // default or as no limit.
  const long timeoutMs = static_cast<long>(std::clamp(request.timeoutSeconds, 1, 3600)) * 1000L;
  const long deadlineMs = static_cast<long>(std::clamp(request.deadlineSeconds, 1, 4 * 3600)) * 1000L;

  CURL* e = easy.h;
  bool ok = true;
  // Gathers the results of all options, so that one libcurl does not support fails the call before
  // anything is sent.
  auto set = [&ok](CURLcode c) { ok = ok && c == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_CURLU, url.h));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 0L));
  set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L));
  // No Accept-Encoding is sent and a coded body is passed on undecoded.
  set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, static_cast<char*>(nullptr)));
  set(curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L));
  set(curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str()));
  set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.h));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L));
  set(curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
  // Both settings are needed: the file replaces the default bundle, and the null path drops the
  // default certificate directory.
  if (caFile)
  {
    set(curl_easy_setopt(e, CURLOPT_CAINFO, caFile->c_str()));
    set(curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
  }
  set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs));
  set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L));
  set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeoutMs / 1000L));
  set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, deadlineMs));
  set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(std::min<std::size_t>(request.maxBodyBytes, 0x7fffffff))));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
  if (!ok)
    return failed;

  SigpipeBlock sigpipe;
  if (curl_multi_add_handle(multi.h, e) != CURLM_OK)
    return failed;

  bool done = false;
  // Stays a failure until a DONE message brings the real result.
  CURLcode result = CURLE_FAILED_INIT;
  for (;;)
  {
    if (request.stop && request.stop->load(std::memory_order_relaxed))
      break;
    int running = 0;
    if (curl_multi_perform(multi.h, &running) != CURLM_OK)
      break;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.h, &left))
    {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e)
      {
        result = msg->data.result;
        done = true;
      }
    }
    // Nothing running and no DONE message also ends the loop; done is then false and the call
    // fails.
    if (done || running == 0)
      break;
    if (curl_multi_poll(multi.h, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK)
      break;
  }
  // The easy handle must leave the multi handle before either is cleaned up. For an abandoned
  // transfer this is also what ends it.
  curl_multi_remove_handle(multi.h, e);

  if (!done || result != CURLE_OK || t.overCap)
    return failed;
  long status = 0;
  if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 100 || status > 999)
    return failed;

  HttpGetResponse r;
  r.status = static_cast<int>(status);
  r.body = std::move(t.body);
  r.retryAfterSeconds = t.haveRetryAfter ? ParseRetryAfterSeconds(t.retryAfter) : 0;
  return r;
}

} // namespace

HttpGetResponse HttpGet(const HttpGetRequest& request)
{
  try
  {
    return Perform(request, nullptr);
  }
  catch (...)
  {
    return {};
  }
}

#if IPLUG_TEST_SEAMS
namespace testing {
HttpGetResponse HttpGetTrustingOnly(const HttpGetRequest& request, const std::string& caFile)
{
  try
  {
    return Perform(request, &caFile);
  }
  catch (...)
  {
    return {};
  }
}
} // namespace testing
#endif

} // namespace iplug::platform
