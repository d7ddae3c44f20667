/*
 * Performs one GET with WinHTTP in asynchronous mode while the caller sees a blocking call.
 * Converse starts one operation at a time and Await sleeps until OnStatus, running on a WinHTTP
 * thread, records its completion in the shared Exchange. The next operation starts only after the
 * previous completion was taken, which is why one flag, one count and one buffer are enough. Run
 * opens the handles and closes the request handle at the end; the Exchange has two holders and
 * goes away when both the caller and the closing callback have let go. TrustOnly adds a separate
 * certificate check for calls that name their own authorities.
 */
#include "framework/platform/Http.h"
#include "framework/platform/Utf8.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>
#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace iplug::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Buffer sizes of the address parts, terminator included.
constexpr DWORD kHostUnits = 256;
constexpr DWORD kPathUnits = 2048;
constexpr std::size_t kMaxUrlBytes = 8192;
// Bounds how late Await notices stop or a passed limit; a completion wakes it sooner through the
// event.
constexpr DWORD kPollSliceMs = 50;
constexpr size_t kReadChunk = 16384;

// Empty for text that is not valid UTF-8: nothing is sent in its place.
std::wstring Widen(std::string_view s) { return IsValidUtf8(s) ? Utf8ToWide(s) : std::wstring(); }

// Blanks, control bytes and DEL never appear in an address we send.
bool PlainUrlBytes(const std::string& url)
{
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
  // compare below 0x20 and be refused.
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7f;
  });
}

struct HandleCloser
{
  void operator()(void* h) const
  {
    if (h)
      WinHttpCloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// What the status callback reports for the one request handle, and the buffer
// WinHTTP reads into. Held by the caller and by WinHTTP until the handle's last
// callback (closing), so an abandoned transfer may finish after the call.
struct Exchange
{
  // Auto-reset and initially unsignalled: one successful wait consumes the signal. The completed
  // flag, not the event, says whether an operation has finished.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::mutex mutex;
  bool completed = false;
  bool failed = false;
  DWORD count = 0;
  std::string buffer;
  // Starts at two: one hold for Run, one for WinHTTP, which is dropped in the closing callback.
  std::atomic<int> holders{2};

  ~Exchange()
  {
    if (event)
      CloseHandle(event);
  }

  void Release()
  {
    // fetch_sub returns the value before the subtraction, so 1 means this was the last hold. The
    // object may be gone after any Release, so a caller must not touch it again.
    if (holders.fetch_sub(1) == 1)
      delete this;
  }

  // Called on a WinHTTP thread. The three fields change together under the mutex, so Await cannot
  // see a new flag with an old count. The event is set after unlocking, so the woken thread does
  // not run straight into a held lock.
  void Complete(bool failure, DWORD n)
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      completed = true;
      failed = failure;
      count = n;
    }
    SetEvent(event);
  }
};

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
  // The context is the Exchange pointer that Run stored in the request handle.
  auto* ex = reinterpret_cast<Exchange*>(context);
  if (!ex)
    return;
  switch (status)
  {
  // These two carry no byte count; they just tell Await that sending, or receiving the headers, is
  // finished.
  case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
  case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
    ex->Complete(false, 0);
    break;
  // Here info points to the number of bytes ready to read, while for READ_COMPLETE below info is
  // the buffer and the count comes in infoLength.
  case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
    ex->Complete(false, info ? *static_cast<DWORD*>(info) : 0);
    break;
  case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
    ex->Complete(false, infoLength);
    break;
  case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
    ex->Complete(true, 0);
    break;
  // The last callback for the handle, so WinHTTP's hold can go and the Exchange must not be used
  // after it.
  case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
    ex->Release();
    break;
  default:
    break;
  }
}

// Parts of an address that WinHTTP needs.
struct Target
{
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring pathAndQuery;
  bool secure = false;
};

bool CrackUrl(const std::string& url, Target& t)
{
  if (url.empty() || url.size() > kMaxUrlBytes || !PlainUrlBytes(url))
    return false;
  // Widen gives an empty string for invalid UTF-8, and url is known not to be empty here, so empty
  // can only mean failure.
  const std::wstring w = Widen(url);
  if (w.empty())
    return false;
  // WinHttpCrackUrl copies the parts into these buffers and fails when one does not fit, which
  // limits the host to 255 and the path to 2047 units. The extra part always fits, as UTF-8 text
  // never becomes longer in UTF-16 units than it was in bytes.
  std::vector<wchar_t> host(kHostUnits, L'\0'), path(kPathUnits, L'\0'), extra(kMaxUrlBytes + 1, L'\0');
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host.data();
  c.dwHostNameLength = kHostUnits;
  c.lpszUrlPath = path.data();
  c.dwUrlPathLength = kPathUnits;
  c.lpszExtraInfo = extra.data();
  c.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  if (!WinHttpCrackUrl(w.c_str(), 0, 0, &c))
    return false;
  if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS)
    return false;
  // The scheme must be spelled out: "host:port/path" is no address.
  const size_t sep = w.find(L"://");
  if (sep == std::wstring::npos)
    return false;
  std::wstring scheme = w.substr(0, sep);
  for (wchar_t& ch : scheme)
    if (ch >= L'A' && ch <= L'Z')
      ch = static_cast<wchar_t>(ch - L'A' + L'a');
  if (scheme != (c.nScheme == INTERNET_SCHEME_HTTPS ? L"https" : L"http"))
    return false;
  t.host.assign(c.lpszHostName, c.dwHostNameLength);
  if (t.host.empty())
    return false;
  t.port = c.nPort;
  t.secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  std::wstring p(c.lpszUrlPath, c.dwUrlPathLength);
  if (p.empty())
    p = L"/";
  // The query goes with the path; a fragment stays here.
  std::wstring q(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (const size_t hash = q.find(L'#'); hash != std::wstring::npos)
    q.resize(hash);
  t.pathAndQuery = p + q;
  return true;
}

std::wstring QueryHeaderText(HINTERNET request, DWORD info)
{
  DWORD bytes = 0;
  // The first call passes no buffer and is meant to fail: it reports the needed size, terminator
  // included. Any error but ERROR_INSUFFICIENT_BUFFER, such as an absent header, gives an empty
  // result.
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > 4096)
    return {};
  std::wstring v(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, v.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
    return {};
  // On success bytes no longer counts the terminator. For "120" the first call asks for 8 bytes,
  // the second reports 6, and the text is cut to 3 units.
  v.resize(bytes / sizeof(wchar_t));
  return v;
}

bool HasHeader(HINTERNET request, DWORD info)
{
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  // Asking without a buffer yields this error only when there is a value to return, so presence is
  // learned without reading it.
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// The certificate check of the tests' own authority, after the handshake.
class TrustOnly
{
public:
  // Loads each PEM block of the file into a private in-memory store. A block that cannot be
  // decoded or added is skipped, and when none is left Usable is false and the caller gives up.
  explicit TrustOnly(const std::string& caFile)
  {
    std::ifstream f(caFile, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    mStore = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (!mStore || pem.empty())
      return;
    size_t pos = 0;
    while ((pos = pem.find("-----BEGIN CERTIFICATE-----", pos)) != std::string::npos)
    {
      const size_t end = pem.find("-----END CERTIFICATE-----", pos);
      if (end == std::string::npos)
        break;
      // 25 is the length of the END line. Moving pos past it before decoding means that a skipped
      // block is not found again.
      const std::string block = pem.substr(pos, end + 25 - pos);
      pos = end + 25;
      DWORD der = 0;
      // The first call only measures the decoded certificate, the second fills the buffer of that
      // size.
      if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                &der, nullptr, nullptr))
        continue;
      std::vector<BYTE> bytes(der);
      if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, bytes.data(),
                               &der, nullptr, nullptr) &&
          CertAddEncodedCertificateToStore(mStore, X509_ASN_ENCODING, bytes.data(), der, CERT_STORE_ADD_ALWAYS,
                                           nullptr))
        mCount++;
    }
  }
  ~TrustOnly()
  {
    if (mStore)
      CertCloseStore(mStore, 0);
  }
  bool Usable() const { return mCount > 0; }

  // The peer's chain must end in one of the file's authorities (and in nothing
  // the system trusts instead) and its leaf must be made out to the host.
  bool Accepts(HINTERNET request, const std::wstring& host) const
  {
    PCCERT_CONTEXT leaf = nullptr;
    DWORD size = sizeof leaf;
    // The query hands over a certificate context that this method owns, hence the
    // CertFreeCertificateContext before the final return.
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &leaf, &size) || !leaf)
      return false;
    bool ok = false;
    // A collection joins the file's authorities with the certificates the peer sent, so that the
    // chain can be built through intermediates that are in neither system store.
    HCERTSTORE extra = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    if (extra && CertAddStoreToCollection(extra, mStore, 0, 0) &&
        (!leaf->hCertStore || CertAddStoreToCollection(extra, leaf->hCertStore, 0, 0)))
    {
      CERT_CHAIN_PARA para{};
      para.cbSize = sizeof para;
      PCCERT_CHAIN_CONTEXT chain = nullptr;
      if (CertGetCertificateChain(nullptr, leaf, nullptr, extra, &para, 0, nullptr, &chain) && chain)
      {
        // Our authority is no system root: "untrusted root" is the one flaw allowed.
        const DWORD flaws = chain->TrustStatus.dwErrorStatus & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
        // Exactly one simple chain is accepted; its last element is the top of the chain. Anything
        // else leaves top null and the check fails.
        const CERT_SIMPLE_CHAIN* simple = chain->cChain == 1 ? chain->rgpChain[0] : nullptr;
        PCCERT_CONTEXT top =
          simple && simple->cElement > 0 ? simple->rgpElement[simple->cElement - 1]->pCertContext : nullptr;
        // Looks for this very certificate in the file's store. A chain ending in a root that only
        // the system trusts is not found there, so ours stays false.
        PCCERT_CONTEXT found =
          top ? CertFindCertificateInStore(mStore, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, top, nullptr) : nullptr;
        const bool ours = found != nullptr;
        if (found)
          CertFreeCertificateContext(found);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        // The policy check would also object to the unknown root, so it gets the same exception as
        // the flags above. The host name is still compared, through pwszServerName.
        policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        // The function's return value only says that the check could be made; its verdict is in
        // dwError, so both are tested.
        ok = flaws == 0 && ours && CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
             status.dwError == 0;
        CertFreeCertificateChain(chain);
      }
    }
    if (extra)
      CertCloseStore(extra, 0);
    CertFreeCertificateContext(leaf);
    return ok;
  }

private:
  HCERTSTORE mStore = nullptr;
  int mCount = 0;
};

class Transfer
{
public:
  // Keeps a reference to the request, so the request must outlive this object. Out-of-range limits
  // are clamped: 0 becomes one second.
  Transfer(const HttpGetRequest& r)
      : mRequest(r), mStallLimit(std::chrono::seconds(std::clamp(r.timeoutSeconds, 1, 3600)))
  {
    const int deadline = std::clamp(r.deadlineSeconds, 1, 4 * 3600);
    // The deadline runs from construction, so opening the session and connecting count towards it.
    mDeadline = Clock::now() + std::chrono::seconds(deadline);
  }

  HttpGetResponse Run(const TrustOnly* trust)
  {
    const HttpGetResponse failed{};
    Target t;
    if (!CrackUrl(mRequest.url, t))
      return failed;
    const std::wstring agent = Widen(mRequest.userAgent);
    // An agent that was given but came out empty is invalid UTF-8 and fails the call; an agent
    // that was empty from the start is allowed.
    if (!mRequest.userAgent.empty() && agent.empty())
      return failed;

    // Automatic proxy detection where the system has it, else the configured proxy.
    Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session)
      session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session)
      return failed;
    const int timeoutMs = std::clamp(mRequest.timeoutSeconds, 1, 3600) * 1000;
    WinHttpSetTimeouts(session.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    // A system that does not know TLS 1.3 refuses the combined value as a whole, so TLS 1.2 is
    // then set alone.
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols))
    {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }

    Handle connection(WinHttpConnect(session.get(), t.host.c_str(), t.port, 0));
    if (!connection)
      return failed;
    HINTERNET request =
      WinHttpOpenRequest(connection.get(), L"GET", t.pathAndQuery.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES, t.secure ? WINHTTP_FLAG_SECURE : 0);
    if (!request)
      return failed;

    auto* ex = new Exchange();
    // No callback is installed yet, so WinHTTP holds nothing and the object is deleted directly
    // instead of through its two holds.
    if (!ex->event)
    {
      delete ex;
      WinHttpCloseHandle(request);
      return failed;
    }
    // Sized before any read starts and not resized afterwards: WinHTTP writes into this memory
    // while a read is in flight.
    ex->buffer.resize(kReadChunk);
    const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(ex);
    // Stored in the handle itself, so that the closing callback finds the Exchange even when
    // Converse returns before sending anything.
    WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, const_cast<DWORD_PTR*>(&context), sizeof context);
    const bool callbackSet =
      WinHttpSetStatusCallback(request, &OnStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) != WINHTTP_INVALID_STATUS_CALLBACK;

    HttpGetResponse result = failed;
    if (callbackSet)
      result = Converse(request, *ex, t, trust);

    // An operation still in flight ends with the handle; its callbacks and its
    // buffer stay valid until the closing callback drops WinHTTP's hold.
    WinHttpCloseHandle(request);
    // Without a callback no closing notice will come, so WinHTTP's hold is dropped here as well as
    // the caller's.
    if (!callbackSet)
      ex->Release();
    ex->Release();
    return result;
  }

private:
  enum class Wait
  {
    kDone,
    kFailed,
    kAborted,
  };

  bool ShouldAbort() const
  {
    return (mRequest.stop && mRequest.stop->load(std::memory_order_relaxed)) || Clock::now() >= mDeadline;
  }

  // Waits for the completion of the one operation in flight. WinHTTP's own
  // time-outs are set too; this bounds every wait by the same limit whatever
  // the WinHTTP version does with them in asynchronous mode.
  Wait Await(Exchange& ex, DWORD& count) const
  {
    // The stall limit starts afresh with each operation, whereas mDeadline covers all of them
    // together.
    const auto stalled = Clock::now() + mStallLimit;
    for (;;)
    {
      {
        std::lock_guard<std::mutex> lock(ex.mutex);
        // The flag is looked at before each wait, so a completion that arrived before Await was
        // called is not missed. An event left signalled costs just one extra turn of the loop.
        if (ex.completed)
        {
          // Cleared for the next operation; otherwise the next Await would take this completion
          // for its own.
          ex.completed = false;
          count = ex.count;
          return ex.failed ? Wait::kFailed : Wait::kDone;
        }
      }
      if (ShouldAbort() || Clock::now() >= stalled)
        return Wait::kAborted;
      WaitForSingleObject(ex.event, kPollSliceMs);
    }
  }

  HttpGetResponse Converse(HINTERNET request, Exchange& ex, const Target& t, const TrustOnly* trust)
  {
    const HttpGetResponse failed{};
    DWORD option = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &option, sizeof option);
    // Nothing is reused after this exchange, so no keep-alive either.
    option = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &option, sizeof option);
    option = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &option, sizeof option);
    // Without this the handshake with a certificate from such an authority would fail before
    // Accepts had a chance to look at it.
    if (trust)
    {
      // Chain and name are checked below against the given authorities only.
      option = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &option, sizeof option);
    }

    std::wstring headers;
    if (!mRequest.accept.empty())
    {
      const std::wstring accept = Widen(mRequest.accept);
      if (accept.empty())
        return failed;
      headers = L"Accept: " + accept + L"\r\n";
    }
    if (ShouldAbort())
      return failed;
    DWORD count = 0;
    // A length of -1 lets WinHTTP measure the zero-terminated header text. A true return only
    // means that sending has begun; Await brings the outcome.
    if (!WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                            reinterpret_cast<DWORD_PTR>(&ex)) ||
        Await(ex, count) != Wait::kDone)
      return failed;
    // Possible only now, as the certificate is known after the handshake, and done before any of
    // the response is received.
    if (trust && !trust->Accepts(request, t.host))
      return failed;
    if (!WinHttpReceiveResponse(request, nullptr) || Await(ex, count) != Wait::kDone)
      return failed;

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
        status < 100 || status > 999)
      return failed;

    std::string body;
    for (;;)
    {
      if (!WinHttpQueryDataAvailable(request, nullptr) || Await(ex, count) != Wait::kDone)
        return failed;
      if (count == 0)
        break;
      // The body never exceeds the cap, so the subtraction cannot wrap. With a cap of 100 and 70
      // bytes held, 30 more are accepted and 31 fail the call.
      if (count > mRequest.maxBodyBytes - body.size())
        return failed;
      // With 40000 bytes ready only 16384 are read; the next turn asks again and gets the rest.
      const DWORD want = std::min<DWORD>(count, static_cast<DWORD>(ex.buffer.size()));
      if (!WinHttpReadData(request, ex.buffer.data(), want, nullptr))
        return failed;
      DWORD got = 0;
      if (Await(ex, got) != Wait::kDone || got > want)
        return failed;
      // Zero bytes, here or from the query above, mark the end of the body.
      if (got == 0)
        break;
      body.append(ex.buffer.data(), got);
    }

    // A connection closed before the announced length is a broken transfer.
    if (!HasHeader(request, WINHTTP_QUERY_TRANSFER_ENCODING))
    {
      DWORD length = 0;
      size = sizeof length;
      if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX) &&
          status != 204 && status != 304 && length != body.size())
        return failed;
    }

    HttpGetResponse r;
    r.status = static_cast<int>(status);
    r.body = std::move(body);
    const std::wstring retry = QueryHeaderText(request, WINHTTP_QUERY_RETRY_AFTER);
    std::string narrow;
    // Characters outside ASCII become 'x', which ParseRetryAfterSeconds rejects, instead of being
    // cut to a byte that might look like a digit.
    for (wchar_t c : retry)
      narrow.push_back(c < 0x80 ? static_cast<char>(c) : 'x');
    r.retryAfterSeconds = ParseRetryAfterSeconds(narrow);
    return r;
  }

  const HttpGetRequest& mRequest;
  const Clock::duration mStallLimit;
  Clock::time_point mDeadline;
};

HttpGetResponse Perform(const HttpGetRequest& request, const TrustOnly* trust)
{
  // Checked before any handle is opened, so a call that is already stopped costs nothing.
  if (request.stop && request.stop->load(std::memory_order_relaxed))
    return {};
  if (!IsSafeHeaderValue(request.userAgent) || !IsSafeHeaderValue(request.accept))
    return {};
  Transfer t(request);
  return t.Run(trust);
}

} // namespace

HttpGetResponse HttpGet(const HttpGetRequest& request)
{
  // Exceptions, for instance from a failed allocation, end here and look to the caller like any
  // other failure.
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
    if (caFile.empty() || caFile.find('\0') != std::string::npos)
      return {};
    // Lives until Perform has returned, since the transfer uses it through a plain pointer.
    const TrustOnly trust(caFile);
    if (!trust.Usable())
      return {};
    return Perform(request, &trust);
  }
  catch (...)
  {
    return {};
  }
}
} // namespace testing
#endif

} // namespace iplug::platform
