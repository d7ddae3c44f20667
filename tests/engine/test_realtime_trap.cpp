// The audio call never allocates, frees or locks: this binary interposes the
// allocator and the mutex functions for the plug-in it loads and counts every
// call made on the audio thread while the trap is armed.
#include "support/BundleFixture.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <new>

extern "C" {
// glibc's own entry points reach the real allocator without a dlsym lookup, which could itself
// allocate and re-enter the wrappers below.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
// Thread-local, so calls made by other threads during an armed block are not counted.
thread_local bool tArmed = false;
std::atomic<int> gViolations{0};
// Holds a pointer to a string literal, so recording a hit does not itself allocate. A later hit
// overwrites it, which leaves the last offender.
std::atomic<const char*> gWhat{nullptr};

inline void Hit(const char* what)
{
  if (tArmed)
  {
    gViolations.fetch_add(1);
    gWhat.store(what);
  }
}

using LockFn = int (*)(pthread_mutex_t*);
LockFn RealLock()
{
  // RTLD_NEXT skips this binary's own definition; a plain lookup could find the wrapper again and
  // recurse without end.
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return fn;
}
LockFn RealTryLock()
{
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  return fn;
}
// Resolves both functions during static initialisation, so no dlsym call is left to run inside an
// armed block.
[[maybe_unused]] const bool kResolved = (RealLock(), RealTryLock(), true);

struct Armed
{
  Armed() { tArmed = true; }
  ~Armed() { tArmed = false; }
};
} // namespace

extern "C" {
void* malloc(size_t n)
{
  Hit("malloc");
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m)
{
  Hit("calloc");
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n)
{
  Hit("realloc");
  return __libc_realloc(p, n);
}
void free(void* p)
{
  // Freeing null releases nothing, so it is not a hit.
  if (p)
    Hit("free");
  __libc_free(p);
}
int posix_memalign(void** out, size_t align, size_t n)
{
  Hit("posix_memalign");
  *out = __libc_memalign(align, n);
  return *out ? 0 : 12;
}
void* aligned_alloc(size_t align, size_t n)
{
  Hit("aligned_alloc");
  return __libc_memalign(align, n);
}
int pthread_mutex_lock(pthread_mutex_t* m)
{
  Hit("pthread_mutex_lock");
  return RealLock()(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m)
{
  Hit("pthread_mutex_trylock");
  return RealTryLock()(m);
}
}

using namespace testsupport;

namespace {

// Processes `blocks` blocks of material with the trap armed around each process call only.
int TrappedBlocks(vsthost::Plugin& p, int channels, int block, int blocks, bool f64,
                  const std::function<void(int)>& beforeBlock = nullptr)
{
  gViolations = 0;
  // The material and buffers are allocated up front, outside the trap. With 40 blocks of 512, each
  // channel holds 20480 samples and block 2 starts at sample 1024.
  const auto material = Material(channels, block * blocks);
  Buffers in = Zeros(channels, block), out = Zeros(channels, block);
  BuffersF inF = ToFloat(in), outF = ToFloat(out);
  for (int b = 0; b < blocks; ++b)
  {
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < block; ++i)
      {
        in[static_cast<size_t>(c)][static_cast<size_t>(i)] = material[static_cast<size_t>(c)][static_cast<size_t>(b * block + i)];
        inF[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(in[static_cast<size_t>(c)][static_cast<size_t>(i)]);
      }
    // Runs while the trap is still off, so whatever queueing parameters allocates is not counted.
    if (beforeBlock)
      beforeBlock(b);
    // The lambda captures nothing and sets the flag of whichever thread calls it, so the hook must
    // run on the thread that processes.
    p.onAudioCall = [](bool on) { tArmed = on; };
    const Steinberg::tresult r = f64 ? p.Process(in, out, block) : p.Process(inF, outF, block);
    p.onAudioCall = nullptr;
    EXPECT_EQ(r, Steinberg::kResultOk);
  }
  return gViolations.load();
}

} // namespace

TEST(RealTime, TrapCatchesAnAllocation)
{
  gViolations = 0;
  {
    // The inner scope disarms the trap before EXPECT_EQ, whose own allocations would otherwise
    // count.
    Armed armed;
    // The volatile pointer keeps the compiler from removing the malloc and free pair, which would
    // leave no hits. One hit for each gives 2.
    void* volatile p = malloc(16);
    free(p);
  }
  EXPECT_EQ(gViolations.load(), 2);
}

TEST(RealTime, ProcessNeverAllocatesOrLocks)
{
  struct Case
  {
    int channels;
    bool f64;
    const char* title;
    double value;
  } cases[] = {
    {2, true, nullptr, 0},         {1, false, nullptr, 0},          {2, false, "Limiter True Peak", 1},
    {2, true, "Limiter Hi-Quality", 1}, {2, true, "Level Match", 1}, {2, true, "Bypass", 1},
    {2, true, "Limiter Active", 0},   {2, true, "Amount", 200},
  };
  for (const auto& c : cases)
  {
    auto p = NewPlugin();
    vsthost::ProcessConfig cfg;
    cfg.channels = c.channels;
    cfg.float64 = c.f64;
    cfg.maxBlock = 512;
    ASSERT_TRUE(p->Setup(cfg));
    if (c.title)
    {
      SetPlain(*p, c.title, c.value);
      p->Stop();
      ASSERT_TRUE(p->Setup(cfg)); // latency changes take effect through a reset
    }
    // Parameter changes inside the trapped blocks, as automation does.
    const uint32_t gain = Id(*p, "Gain"), amount = Id(*p, "Amount"), eq = Id(*p, "EQ High");
    const int hits = TrappedBlocks(*p, c.channels, 512, 40, c.f64, [&](int b) {
      // The values cycle with different periods, 7, 5 and 3, so the combination keeps changing
      // over the 40 blocks. Block 8 queues gain 1/7 at sample 8, amount 0.6 at sample 3 and EQ 2/3
      // at sample 100.
      p->QueueParam(gain, (b % 7) / 7.0, b % 512);
      p->QueueParam(amount, (b % 5) / 5.0, 3);
      p->QueueParam(eq, (b % 3) / 3.0, 100);
    });
    EXPECT_EQ(hits, 0) << (c.title ? c.title : "defaults") << ": " << (gWhat.load() ? gWhat.load() : "");
  }
}
