// The audio call never allocates, frees or locks: this binary interposes the
// allocator and the mutex functions for the plug-in it loads and counts every
// call made on the audio thread while the trap is armed.
#include "support/RealtimeCases.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <new>

extern "C" {
// glibc's own names for its allocator. The replacements below forward to them directly, because
// looking up the originals with dlsym could itself allocate and recurse.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
// Per thread, so allocations on other threads are not counted while the audio call is armed.
thread_local bool tArmed = false;
std::atomic<int> gViolations{0};
// Holds the latest offending call only, for the failure message; gViolations counts them all.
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
  // RTLD_NEXT finds the definition after this binary's own, so the replacement does not call
  // itself.
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return fn;
}
LockFn RealTryLock()
{
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  return fn;
}
// Resolves both at start-up, so that no dlsym call falls into an armed stretch.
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
  // Freeing null releases nothing and is not counted.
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

TEST(RealTime, TrapCatchesAnAllocation)
{
  gViolations = 0;
  {
    Armed armed;
    // volatile keeps the compiler from removing the unused pair; the malloc and the free make the
    // two expected hits.
    void* volatile p = malloc(16);
    free(p);
  }
  EXPECT_EQ(gViolations.load(), 2);
}

TEST(RealTime, ProcessNeverAllocatesOrLocks)
{
  for (const auto& c : RealtimeCases())
  {
    gViolations = 0;
    gWhat = nullptr;
    // The callback arms and disarms the trap on the thread that calls it, so the case's setup need
    // not be free of allocations.
    RunRealtimeCase(c, 40, [](bool on) { tArmed = on; });
    EXPECT_EQ(gViolations.load(), 0) << (c.title ? c.title : "defaults") << ": " << (gWhat.load() ? gWhat.load() : "");
  }
}

TEST(RealTime, MeteringNeverAllocatesOrLocks)
{
  gViolations = 0;
  gWhat = nullptr;
  RunMeteringCase(40, [](bool on) { tArmed = on; });
  EXPECT_EQ(gViolations.load(), 0) << (gWhat.load() ? gWhat.load() : "");
}
