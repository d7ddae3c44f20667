// The platform HTTP GET against servers on 127.0.0.1 that the tests run
// themselves: a plain HTTP one in a thread, and for TLS Python's http.server
// with a certificate authority and leaf certificates made by openssl here.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/Http.h"
#include "updates/LoopbackHttpServer.h"

#if !defined(_WIN32)
// Runs HTTP GETs against real servers and checks the returned status, body and retryAfterSeconds.
// In the plain HTTP tests the path of the URL chooses the server's behaviour: Request builds the
// URL, and Respond matches its prefix and sends the matching answer. A failed transfer is expected
// in one form, status 0 with an empty body, whatever went wrong. The TLS tests spawn openssl and
// Python as child processes that inherit environ. There the certificate files must be complete
// before a server starts and must stay until it has stopped.
extern char** environ;
#endif

namespace {

using iplug::platform::HttpGetRequest;
using iplug::platform::HttpGetResponse;
using testsupport::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

// "%20" back to a space: the Retry-After forms travel in the query.
std::string SpacesUnescaped(const std::string& s)
{
  std::string out;
  // Only the exact text "%20" is decoded; near the end of the string compare looks at fewer
  // characters and simply does not match. For "%20%2045" the matches at 0 and 3 give two spaces,
  // then "45" is copied.
  for (size_t i = 0; i < s.size(); ++i)
  {
    if (s.compare(i, 3, "%20") == 0)
    {
      out.push_back(' ');
      // Skips two of the three characters; the loop's own ++i skips the third.
      i += 2;
    }
    else
    {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Compares by prefix, so what follows the prefix is the parameter: a status code, a size in bytes
// or a gap in milliseconds. A path that matches nothing gets a 400, so a mistyped path shows up as
// a wrong status.
void Respond(const LoopbackHttpServer::Connection& c)
{
  const std::string path = c.Path();
  auto tail = [&](const char* prefix) { return path.substr(std::string(prefix).size()); };
  if (path.rfind("/status/", 0) == 0)
  {
    // atoi stops at the first character that is not a digit, so "/status/200?a=1" still gives 200.
    const int code = std::atoi(tail("/status/").c_str());
    // A 204 response has no body in HTTP, so it is sent empty and the test expects it empty.
    c.Send(LoopbackHttpServer::Response(code, code == 204 ? "" : "body of " + std::to_string(code)));
  }
  else if (path.rfind("/size/", 0) == 0)
    c.Send(LoopbackHttpServer::Response(200, std::string(std::stoul(tail("/size/")), 'x')));
  else if (path.rfind("/chunked/", 0) == 0)
    c.Send(LoopbackHttpServer::ChunkedResponse(200, std::string(std::stoul(tail("/chunked/")), 'y'), 4000));
  else if (path.rfind("/close/", 0) == 0)
    c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(std::stoul(tail("/close/")), 'z'));
  else if (path.rfind("/retry?", 0) == 0)
  {
    const std::string value = SpacesUnescaped(tail("/retry?"));
    // No space is added after the colon, so any space before the value comes from the test's own
    // query.
    c.Send(LoopbackHttpServer::Response(503, "later", "Retry-After:" + value + "\r\n"));
  }
  else if (path.rfind("/redirect/", 0) == 0)
    c.Send(LoopbackHttpServer::Response(std::atoi(tail("/redirect/").c_str()), "moved", "Location: /status/200\r\n"));
  else if (path.rfind("/drip/", 0) == 0)
  {
    // One byte every few ms of a 1000-byte body: never stalls, never ends soon.
    const int gapMs = std::atoi(tail("/drip/").c_str());
    if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"))
      return;
    // Either call returning false ends the loop, so the handler does not go on dripping to a
    // closed connection. The pause comes before each byte: a gap of 100 ms stretches the body over
    // 100 s.
    for (int i = 0; i < 1000 && c.Pause(gapMs) && c.Send("x"); ++i)
    {
    }
  }
  else if (path == "/silent")
  {
    // 400 pauses of 50 ms keep the connection open for about 20 s without a byte, far longer than
    // the client is meant to wait.
    for (int i = 0; i < 400 && c.Pause(50); ++i)
    {
    }
  }
  else if (path == "/short")
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 's'));
  else if (path == "/gzip")
    c.Send(LoopbackHttpServer::Response(200, "not really gzip", "Content-Encoding: gzip\r\n"));
  else
    c.Send(LoopbackHttpServer::Response(400, "?"));
}

class HttpGetTest : public ::testing::Test
{
protected:
  // A proxy set in the environment could take the requests away from the loopback server. The
  // variables are removed for the whole process before the suite's first test and are not put
  // back.
  static void SetUpTestSuite()
  {
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(v);
  }

  // The limits here are the defaults the tests build on: timeoutSeconds bounds a silence,
  // deadlineSeconds the whole transfer, and the timing tests change them to isolate one or the
  // other. The body cap of 65536 is the edge that the cap test probes.
  HttpGetRequest Request(const std::string& path) const
  {
    HttpGetRequest r;
    r.url = server.Url(path);
    r.userAgent = "test agent/1";
    r.accept = "application/json";
    r.timeoutSeconds = 3;
    r.deadlineSeconds = 6;
    r.maxBodyBytes = 65536;
    return r;
  }

  // Status 0 cannot be confused with a server's answer, and the other fields must not keep
  // anything from a response that had partly arrived.
  static void ExpectFailed(const HttpGetResponse& r)
  {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.retryAfterSeconds, 0);
  }

  // The fixture is built anew for each test, so RequestCount starts at 0 and tests may compare it
  // with absolute values.
  LoopbackHttpServer server{&Respond};
};

TEST_F(HttpGetTest, StatusAndBodyComeBackAsTheyAre)
{
  for (const int code : {200, 204, 404, 500})
  {
    SCOPED_TRACE(code);
    const HttpGetResponse r = iplug::platform::HttpGet(Request("/status/" + std::to_string(code)));
    EXPECT_EQ(r.status, code);
    EXPECT_EQ(r.body, code == 204 ? "" : "body of " + std::to_string(code));
  }
}

TEST_F(HttpGetTest, SendsOneHttp11GetWithTheGivenHeadersOnly)
{
#if defined(_WIN32)
  const HttpGetResponse r = iplug::platform::HttpGet(Request("/status/200?a=1"));
  ASSERT_EQ(r.status, 200);
#else
  sigset_t before, after;
  // With a null new set the call changes nothing and only reads the mask. The two readings around
  // the request show whether SIGPIPE is left as blocked or unblocked as it was.
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  const HttpGetResponse r = iplug::platform::HttpGet(Request("/status/200?a=1"));
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(sigismember(&before, SIGPIPE), sigismember(&after, SIGPIPE)) << "signal mask restored";
#endif

  const std::string head = server.LastHead();
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /status/200?a=1 HTTP/1.1");
  std::vector<std::string> names;
  for (const auto& [name, value] : testsupport::HeaderLines(head))
  {
    names.push_back(name);
    if (name == "User-Agent")
    {
      EXPECT_EQ(value, "test agent/1");
    }
    if (name == "Accept")
    {
      EXPECT_EQ(value, "application/json");
    }
  }
  // No Accept-Encoding, no Cookie, no Connection header, nothing else (in the
  // client's own order).
  std::sort(names.begin(), names.end());
  // Comparing the complete sorted list catches an extra header as well as a missing or repeated
  // one.
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Host", "User-Agent"}));
}

TEST_F(HttpGetTest, BodyCapHoldsWithAndWithoutLengthAndChunking)
{
  struct Case
  {
    const char* form;
    size_t size;
    bool accepted;
  };
  // Each framing is tried at the cap and one byte above it: 65536 passes, 65537 fails outright and
  // is not cut down to 65536. The chunked and close forms announce no total, so there the cap can
  // only be applied while bytes arrive.
  const Case cases[] = {
    {"/size/", 65536, true},     {"/size/", 65537, false}, {"/chunked/", 65536, true},
    {"/chunked/", 65537, false}, {"/close/", 65536, true}, {"/close/", 65537, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.form) + std::to_string(c.size));
    const HttpGetResponse r = iplug::platform::HttpGet(Request(c.form + std::to_string(c.size)));
    if (c.accepted)
    {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body.size(), c.size);
    }
    else
    {
      ExpectFailed(r);
    }
  }
}

TEST_F(HttpGetTest, RetryAfterIsWholeSecondsFromOneTo3600Only)
{
  // 0 means no usable value. Numbers above the range are dropped, not clamped: 3601 gives 0, not
  // 3600. The twenty-digit number is too large for 64 bits and must not wrap into the range. The
  // date form, which HTTP allows, also counts as no value.
  const std::pair<const char*, int> cases[] = {
    {"120", 120},
    {"1", 1},
    {"3600", 3600},
    {"%20%2045", 45},
    {"0", 0},
    {"3601", 0},
    {"99999999999999999999", 0},
    {"-5", 0},
    {"+5", 0},
    {"12a", 0},
    {"1.5", 0},
    {"", 0},
    {"Wed,%2021%20Oct%202015%2007:28:00%20GMT", 0},
  };
  for (const auto& [form, seconds] : cases)
  {
    SCOPED_TRACE(form);
    EXPECT_EQ(iplug::platform::ParseRetryAfterSeconds(SpacesUnescaped(form)), seconds);
  }
  // Through the wire: the header is read from the response, the status and
  // body are returned either way.
  const std::pair<const char*, int> wire[] = {{"120", 120}, {"%203600", 3600}, {"3601", 0}, {"0", 0}};
  for (const auto& [form, seconds] : wire)
  {
    SCOPED_TRACE(form);
    const HttpGetResponse r = iplug::platform::HttpGet(Request(std::string("/retry?") + form));
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "later");
    EXPECT_EQ(r.retryAfterSeconds, seconds);
  }
}

TEST_F(HttpGetTest, RedirectIsReturnedWithoutASecondRequest)
{
  for (const int code : {301, 302})
  {
    SCOPED_TRACE(code);
    // Both codes use the same server, so the count is taken afresh in each round. Following the
    // Location would show twice: as status 200 and as a second request.
    const int before = server.RequestCount();
    const HttpGetResponse r = iplug::platform::HttpGet(Request("/redirect/" + std::to_string(code)));
    EXPECT_EQ(r.status, code);
    EXPECT_EQ(r.body, "moved");
    EXPECT_EQ(server.RequestCount(), before + 1);
  }
}

TEST_F(HttpGetTest, ContentCodingIsNotUndone)
{
  // The body is not valid gzip, so a client that tried to decode it could not return these bytes
  // unchanged.
  const HttpGetResponse r = iplug::platform::HttpGet(Request("/gzip"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "not really gzip");
}

// The server promises 100 bytes, sends 50 and ends, so the 200 it sent first must not be reported.
TEST_F(HttpGetTest, BrokenTransferGivesNoPartialBody) { ExpectFailed(iplug::platform::HttpGet(Request("/short"))); }

TEST_F(HttpGetTest, BadAddressesAndHeadersFailWithoutARequest)
{
  // Several of these carry the live server's port, so a request sent in spite of the bad address
  // would raise RequestCount. The host of 256 letters is longer than a DNS name may be.
  std::vector<std::string> urls = {
    "",
    "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/status/200",
    "file:///etc/hostname",
    "127.0.0.1:" + std::to_string(server.Port()) + "/status/200",
    "http://" + std::string(256, 'a') + "/",
    "http://127.0.0.1:" + std::to_string(server.Port()) + "/status/200 x",
  };
  for (const std::string& url : urls)
  {
    SCOPED_TRACE(url);
    HttpGetRequest r = Request("/");
    r.url = url;
    ExpectFailed(iplug::platform::HttpGet(r));
  }
  HttpGetRequest injected = Request("/status/200");
  // Sent as it stands, the line break would end the User-Agent line and start a second header.
  injected.userAgent = "agent\r\nX-Evil: 1";
  ExpectFailed(iplug::platform::HttpGet(injected));
  EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(HttpGetTest, StopFlagAbortsATransferInProgress)
{
  std::atomic<bool> stop{true};
  HttpGetRequest r = Request("/drip/100");
  // The request holds only a pointer, so the flag must outlive the call; another thread may set it
  // meanwhile.
  r.stop = &stop;
  ExpectFailed(iplug::platform::HttpGet(r));
  EXPECT_EQ(server.RequestCount(), 0) << "a set flag makes no request";

  stop = false;
  std::thread stopper([&] {
    // Waits up to 5 s for the request to reach the server, so that the flag is set during a
    // transfer and not before it. The further 200 ms let some of the body arrive.
    for (int i = 0; i < 500 && server.RequestCount() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  const auto t0 = Clock::now();
  const HttpGetResponse got = iplug::platform::HttpGet(r);
  const auto took = Clock::now() - t0;
  // The thread uses locals by reference and must be joined before they go; destroying a joinable
  // std::thread would end the process.
  stopper.join();
  ExpectFailed(got);
  // The server would drip for 100 s; the stop cuts it short.
  EXPECT_LT(took, std::chrono::seconds(4));
}

TEST_F(HttpGetTest, SilentServerTimesOut)
{
  HttpGetRequest r = Request("/silent");
  // With the deadline far off at 30 s, a return within 8 s can only come from the silence timeout.
  r.timeoutSeconds = 1;
  r.deadlineSeconds = 30;
  const auto t0 = Clock::now();
  ExpectFailed(iplug::platform::HttpGet(r));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(8));
}

TEST_F(HttpGetTest, DrippingServerMeetsTheDeadline)
{
  HttpGetRequest r = Request("/drip/150");
  // A byte every 150 ms keeps the transfer well inside the 1 s silence timeout, so the 2 s
  // deadline has to end it; the full body would take 150 s.
  r.timeoutSeconds = 1;
  r.deadlineSeconds = 2;
  const auto t0 = Clock::now();
  ExpectFailed(iplug::platform::HttpGet(r));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(8));
}

// --- TLS against Python's http.server ------------------------------------
// (Linux only: the Windows build runs under wine, which cannot start them.)
#if !defined(_WIN32)

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kOpenssl = "/usr/bin/openssl";

// Binding to port 0 lets the system choose a free port, which the script prints once the socket is
// listening and wrapped in TLS. The flush matters because stdout is a pipe here and would
// otherwise be buffered. The server handles one connection at a time, and closing after each
// answer frees it for the next.
constexpr const char* kServerScript = R"(import http.server, ssl, sys
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = b'{"tls":true}'
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
class S(http.server.HTTPServer):
    def handle_error(self, request, client_address):
        pass
srv = S(("127.0.0.1", 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)";

// Returns the exit code, or -1 if the program could not be started or was ended by a signal.
// posix_spawn does not search PATH, so args[0] must be a full path.
int RunQuiet(const std::vector<std::string>& args)
{
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A certificate authority and two leaves signed by it: one for 127.0.0.1, one
// for another host name only.
class TestPki
{
public:
  // A constructor cannot return a failure, so ok stays false unless every openssl step succeeds,
  // and the fixture checks it.
  TestPki()
  {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/ulvanto-tls-XXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir = tmpl;
    const std::string d = dir.string() + "/";
    std::ofstream(d + "server.py") << kServerScript;
    // The address is given as an IP entry because certificate checks match IP addresses against
    // those, not against DNS names.
    std::ofstream(d + "good.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=serverAuth\n";
    std::ofstream(d + "wrong.ext") << "subjectAltName=DNS:wrong.invalid\nbasicConstraints=CA:FALSE\n"
                                      "extendedKeyUsage=serverAuth\n";
    const std::string ec = "ec_paramgen_curve:P-256";
    // Makes a self-signed authority. Its key is left unencrypted so that openssl does not stop to
    // ask for a passphrase.
    ok = RunQuiet({kOpenssl,  "req",
                   "-x509",   "-newkey",
                   "ec",      "-pkeyopt",
                   ec,        "-nodes",
                   "-keyout", d + "ca.key",
                   "-out",    d + "ca.pem",
                   "-days",   "2",
                   "-subj",   "/CN=Ulvanto test CA",
                   "-addext", "basicConstraints=critical,CA:TRUE",
                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) == 0;
    for (const char* leaf : {"good", "wrong"})
    {
      const std::string l = d + leaf;
      // The && chain skips the remaining commands after a failure. Each leaf takes two steps: a
      // key with a signing request, then the authority's signature, where the .ext file adds the
      // name. The serials 2 and 3 keep the two certificates distinct under one issuer.
      ok = ok &&
           RunQuiet({kOpenssl, "req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", l + ".key", "-out",
                     l + ".csr", "-subj", "/CN=test leaf"}) == 0 &&
           RunQuiet({kOpenssl, "x509", "-req", "-in", l + ".csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
                     "-set_serial", leaf[0] == 'g' ? "2" : "3", "-days", "2", "-extfile", l + ".ext", "-out",
                     l + ".pem"}) == 0;
    }
  }
  ~TestPki()
  {
    // The error_code form of remove_all reports failures without throwing, which matters in a
    // destructor.
    std::error_code ec;
    if (!dir.empty())
      std::filesystem::remove_all(dir, ec);
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  std::filesystem::path dir;
  bool ok = false;
};

class PythonTlsServer
{
public:
  // Returns once the script has printed its port, so the server can be contacted straight away. On
  // failure port stays 0, and the tests assert on that.
  PythonTlsServer(const TestPki& pki, const std::string& leaf)
  {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the copy that dup2 makes on descriptor 1
    // does not carry the flag and survives.
    if (pipe2(out, O_CLOEXEC) != 0)
      return;
    const std::string script = pki.File("server.py"), cert = pki.File(leaf + ".pem"), key = pki.File(leaf + ".key");
    std::vector<std::string> args = {kPython, "-I", "-B", script, cert, key};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&mPid, kPython, &fa, nullptr, argv.data(), environ) != 0)
      mPid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string line;
    // Up to 200 polls of 50 ms, about 10 s. The parent has closed its own write end by now, so if
    // the script dies early read returns 0 and the loop stops at once.
    for (int i = 0; i < 200 && mPid > 0 && line.find('\n') == std::string::npos; ++i)
    {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0)
        continue;
      char buf[64];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0)
        break;
      line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    port = std::atoi(line.c_str());
  }
  ~PythonTlsServer()
  {
    // The guard is essential: kill with -1 would signal every process the user may signal. The
    // script serves forever, so it has to be terminated, and waitpid then reaps it.
    if (mPid > 0)
    {
      ::kill(mPid, SIGTERM);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port) + "/feed"; }

  int port = 0;

private:
  pid_t mPid = -1;
};

class HttpsTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(v);
  }
  void SetUp() override
  {
    // Missing tools skip the test, whereas tools that are present but fail to make certificates
    // count as a failure.
    if (::access(kPython, X_OK) != 0 || ::access(kOpenssl, X_OK) != 0)
      GTEST_SKIP() << "needs /usr/bin/python3 and /usr/bin/openssl";
    pki = std::make_unique<TestPki>();
    ASSERT_TRUE(pki->ok) << "openssl could not make the test certificates";
  }
  static HttpGetRequest Request(const std::string& url)
  {
    HttpGetRequest r;
    r.url = url;
    r.userAgent = "test agent/1";
    r.accept = "application/json";
    r.timeoutSeconds = 5;
    r.deadlineSeconds = 10;
    return r;
  }
  std::unique_ptr<TestPki> pki;
};

TEST_F(HttpsTest, VerifiesTheServerAgainstTrustedAuthoritiesAndItsName)
{
  PythonTlsServer good(*pki, "good");
  ASSERT_GT(good.port, 0);
  const std::string ca = pki->File("ca.pem");

  const HttpGetResponse trusted = iplug::platform::testing::HttpGetTrustingOnly(Request(good.Url()), ca);
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body, "{\"tls\":true}");

  // The production path trusts only the system's authorities.
  EXPECT_EQ(iplug::platform::HttpGet(Request(good.Url())).status, 0);

  // A certificate from the trusted authority for another name is refused.
  PythonTlsServer wrong(*pki, "wrong");
  ASSERT_GT(wrong.port, 0);
  const HttpGetResponse misnamed = iplug::platform::testing::HttpGetTrustingOnly(Request(wrong.Url()), ca);
  EXPECT_EQ(misnamed.status, 0);
  EXPECT_TRUE(misnamed.body.empty());
}
#endif

} // namespace
