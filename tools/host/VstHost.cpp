/*
 * Loads a VST3 module and drives one of its effects without a DAW, in time that the caller
 * advances. Module owns the library and its factory; Plugin creates the component from it and
 * hands it a HostContext, which serves as host application and component handler and records what
 * the plug-in reports. Parameter changes are queued, travel with the next Process call and are
 * then echoed to the controller. Idle timers run only inside PumpTimers. A Plugin has to be
 * destroyed before its Module, since its code lives in that library.
 */
#include "tools/host/VstHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "framework/platform/Timer.h"
#else
#include <dlfcn.h>
#endif

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "framework/IPlugRefCount.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace vsthost {

namespace {

// Converts to UTF-8, ending at the first zero or after cap units, so a full array without a
// terminator is not read past its end.
std::string FromUtf16(const char16_t* s, size_t cap)
{
  std::string out;
  for (size_t i = 0; i < cap && s[i]; ++i)
  {
    char32_t cp = s[i];
    // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600, written as F0 9F 98 80. The test of i + 1 against cap keeps the look ahead
    // inside the array.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < cap && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (cp < 0x80)
      out += static_cast<char>(cp);
    else if (cp < 0x800)
      out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
      out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
        out += static_cast<char>(0x80 | (cp & 0x3F));
    else
      out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Widens byte by byte without decoding, so only ASCII text keeps its meaning. The unsigned loop
// variable keeps bytes above 127 from being sign-extended.
std::u16string ToUtf16Ascii(const std::string& s)
{
  std::u16string w;
  for (unsigned char c : s)
    w.push_back(c);
  return w;
}

// Reference counting for the host's own objects.
template <class... Ifaces> class HostObject : public Ifaces...
{
public:
  virtual ~HostObject() = default;
  uint32 PLUGIN_API addRef() override { return mRefs.AddRef(); }
  uint32 PLUGIN_API release() override { return mRefs.Release(this); }

protected:
  // One count for all the interfaces of an object, so a reference taken through one may be
  // released through another.
  iplug::RefCount mRefs;
};

// A growable byte buffer with a single position shared by reading and writing; it carries plug-in
// state in both directions.
class MemoryStream final : public HostObject<IBStream>
{
public:
  explicit MemoryStream(std::vector<uint8_t> bytes = {}) : mBytes(std::move(bytes)) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, IBStream::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<IBStream*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    const int64 avail = static_cast<int64>(mBytes.size()) - mPos;
    // Clipped to what is left: with 10 bytes and the position at 8, a request for 4 gives 2. At or
    // past the end, or for a negative count, it gives 0 and still kResultOk, so a reader has to
    // look at numBytesRead to notice the end.
    const int32 n = static_cast<int32>(std::max<int64>(0, std::min<int64>(numBytes, avail)));
    if (n > 0)
      std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
    mPos += n;
    if (numBytesRead)
      *numBytesRead = n;
    return kResultOk;
  }
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
  {
    if (numBytes < 0)
      return kInvalidArgument;
    // Grows only when the write passes the end; writing in the middle keeps the bytes behind it.
    // After a seek beyond the end, resize fills the gap with zeros: 4 bytes, position 6 and a
    // write of 2 give 8 bytes, of which 4 and 5 are zero.
    if (static_cast<size_t>(mPos) + static_cast<size_t>(numBytes) > mBytes.size())
      mBytes.resize(static_cast<size_t>(mPos) + static_cast<size_t>(numBytes));
    std::memcpy(mBytes.data() + mPos, buffer, static_cast<size_t>(numBytes));
    mPos += numBytes;
    if (numBytesWritten)
      *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
  {
    // Any mode other than set and current counts from the end.
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPos : static_cast<int64>(mBytes.size());
    const int64 np = base + pos;
    // A target before the start is refused and the position stays where it was. One past the end
    // is allowed; read and write both cope with it.
    if (np < 0)
      return kInvalidArgument;
    mPos = np;
    if (result)
      *result = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override
  {
    if (pos)
      *pos = mPos;
    return kResultOk;
  }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
  std::vector<uint8_t> mBytes;
  int64 mPos = 0;
};

// Holds integers and strings, the two kinds that SetChannelContext sends; floats and binary data
// are refused. Each kind has its own map, so an integer and a string under the same key do not
// disturb each other.
class AttributeList final : public HostObject<IAttributeList>
{
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, IAttributeList::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<IAttributeList*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API setInt(AttrID id, int64 value) override
  {
    mInts[id] = value;
    return kResultOk;
  }
  tresult PLUGIN_API getInt(AttrID id, int64& value) override
  {
    auto it = mInts.find(id);
    // A missing key leaves the caller's value untouched.
    if (it == mInts.end())
      return kResultFalse;
    value = it->second;
    return kResultOk;
  }
  tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
  tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
  tresult PLUGIN_API setString(AttrID id, const TChar* string) override
  {
    // Copies up to the terminating zero, so the caller's buffer need not outlive the call.
    mStrings[id] = reinterpret_cast<const char16_t*>(string);
    return kResultOk;
  }
  tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) override
  {
    auto it = mStrings.find(id);
    if (it == mStrings.end() || sizeInBytes < 2)
      return kResultFalse;
    // The size is in bytes and includes the terminator: 8 bytes are 4 units, so at most 3
    // characters and a zero are written, and longer strings are cut. Below 2 bytes not even the
    // zero would fit, hence the refusal above.
    const size_t cap = sizeInBytes / 2;
    const size_t n = std::min(cap - 1, it->second.size());
    std::memcpy(string, it->second.data(), n * 2);
    string[n] = 0;
    return kResultOk;
  }
  tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
  tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
  std::map<std::string, int64> mInts;
  std::map<std::string, std::u16string> mStrings;
};

// The changes of one parameter within a block, kept sorted by sample offset.
class ParamValueQueue final : public IParamValueQueue
{
public:
  explicit ParamValueQueue(ParamID id) : mId(id) {}
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  // A constant count: the queue belongs to the unique_ptr in ParameterChanges, and a release by
  // the plug-in must not delete it.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  ParamID PLUGIN_API getParameterId() override { return mId; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(mPoints.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override
  {
    if (index < 0 || index >= getPointCount())
      return kResultFalse;
    offset = mPoints[static_cast<size_t>(index)].first;
    value = mPoints[static_cast<size_t>(index)].second;
    return kResultOk;
  }
  tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override
  {
    // Inserts behind points of the same offset, so equal offsets keep their order of arrival and
    // the later one wins. With offsets 0, 64 and 128, another 64 lands at index 2.
    auto it = std::upper_bound(mPoints.begin(), mPoints.end(), offset,
                               [](int32 o, const std::pair<int32, double>& p) { return o < p.first; });
    index = static_cast<int32>(it - mPoints.begin());
    mPoints.insert(it, {offset, value});
    return kResultOk;
  }

private:
  ParamID mId;
  std::vector<std::pair<int32, double>> mPoints;
};

} // namespace

// The parameter changes for the next block, with one queue for each parameter. The queues sit
// behind unique_ptr, so the pointers handed out stay valid when the vector grows.
class ParameterChanges final : public IParameterChanges
{
public:
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  // Not counted either; Plugin creates this object and deletes it directly.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(mQueues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
  {
    return index >= 0 && index < getParameterCount() ? mQueues[static_cast<size_t>(index)].get() : nullptr;
  }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override
  {
    // A parameter that already has a queue gets it back, so several changes to it in one block end
    // up in one sorted list.
    for (size_t i = 0; i < mQueues.size(); ++i)
      if (mQueues[i]->getParameterId() == id)
      {
        index = static_cast<int32>(i);
        return mQueues[i].get();
      }
    mQueues.push_back(std::make_unique<ParamValueQueue>(id));
    index = static_cast<int32>(mQueues.size() - 1);
    return mQueues.back().get();
  }
  // Destroys the queues, so no pointer from getParameterData or addParameterData may be used after
  // it.
  void Clear() { mQueues.clear(); }

private:
  std::vector<std::unique_ptr<ParamValueQueue>> mQueues;
};

// Host application, run loop (Linux) and component handler in one object.
#if defined(_WIN32)
class HostContext final : public HostObject<IHostApplication, IComponentHandler>
#else
class HostContext final : public HostObject<IHostApplication, Linux::IRunLoop, IComponentHandler>
#endif
{
public:
  explicit HostContext(const HostOptions& options) : mOptions(options) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    void* p = nullptr;
    // Each interface is a separate base with its own address, so the pointer is cast to the
    // requested one before it becomes a void*. FUnknown is reachable through several bases;
    // answering always with the IHostApplication one gives the object a single identity.
    if (FUnknownPrivate::iidEqual(iid, IHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
      p = static_cast<IHostApplication*>(this);
#if !defined(_WIN32)
    else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) && mOptions.runLoop)
      p = static_cast<Linux::IRunLoop*>(this);
#endif
    else if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid))
      p = static_cast<IComponentHandler*>(this);
    if (!p)
    {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    *obj = p;
    return kResultOk;
  }
  tresult PLUGIN_API getName(String128 name) override
  {
    const std::u16string n = ToUtf16Ascii("plughost");
    // Copies the terminating zero as well: 8 characters make 18 bytes, well within a String128.
    std::memcpy(name, n.c_str(), (n.size() + 1) * 2);
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override
  {
    // Attribute lists are the one kind of object a plug-in can have made here. The new object's
    // first reference passes to the caller, who has to release it.
    if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid) && FUnknownPrivate::iidEqual(iid, IAttributeList::iid))
    {
      *obj = static_cast<IAttributeList*>(new AttributeList());
      return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
  }

#if !defined(_WIN32)
  // IRunLoop
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
  {
    if (!handler)
      return kInvalidArgument;
    // Held until unregistered, or until the destructor drops what is left.
    handler->addRef();
    mEventHandlers.push_back({handler, fd});
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
  {
    // Removes the first match only, so a handler registered for two descriptors has to be
    // unregistered twice.
    for (auto it = mEventHandlers.begin(); it != mEventHandlers.end(); ++it)
      if (it->first == handler)
      {
        it->first->release();
        mEventHandlers.erase(it);
        return kResultOk;
      }
    return kResultFalse;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
  {
    if (!handler)
      return kInvalidArgument;
    handler->addRef();
    // The last field counts simulated milliseconds since the last call; Pump advances it, not the
    // clock.
    mTimers.push_back({handler, static_cast<int>(ms), 0});
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
  {
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it)
      if (it->handler == handler)
      {
        it->handler->release();
        mTimers.erase(it);
        return kResultOk;
      }
    return kResultFalse;
  }
#endif

  // IComponentHandler
  tresult PLUGIN_API beginEdit(ParamID id) override
  {
    // Edits are logged in the order they arrive, marked b, p and e for begin, perform and end, so
    // a caller can check that gestures are properly nested. Begin and end carry 0 as value.
    log.edits.push_back({'b', id, 0});
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override
  {
    log.edits.push_back({'p', id, v});
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID id) override
  {
    log.edits.push_back({'e', id, 0});
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    log.restarts.push_back(flags);
    // Runs inside the plug-in's own call, before restartComponent returns.
    if (log.onRestart)
      log.onRestart(flags);
    return kResultOk;
  }

#if defined(_WIN32)
  // The plug-in's idle timers are Win32 timers of its own windows. Time is
  // simulated as on Linux: other messages of this thread run as a loop would run
  // them, and each timer window that the plug-in made in `initialize` gets one
  // WM_TIMER for every interval that `ms` completes (its real ones are dropped).
  void AdoptTimerWindows(const std::vector<HWND>& before)
  {
    // The plug-in made its timer window in initialize; a scan can miss it while
    // other processes change the list of message-only windows, so look again.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
      bool found = false;
      for (HWND w : TimerWindowsOfThisThread())
        if (std::find(before.begin(), before.end(), w) == before.end())
        {
          found = true;
          // A window adopted by an earlier scan is not entered twice, or it would get two messages
          // per interval.
          if (std::none_of(mTimers.begin(), mTimers.end(), [w](const Timer& t) { return t.window == w; }))
          {
            // The plug-in leaves its interval as a property on the window. Without that property
            // GetPropW gives null, which becomes an interval of 1 ms.
            const auto interval = reinterpret_cast<INT_PTR>(GetPropW(w, iplug::platform::kTimerIntervalProperty));
            mTimers.push_back({w, static_cast<int>(std::max<INT_PTR>(1, interval)), 0});
          }
        }
      if (found)
        return;
      // After 20 empty scans it gives up silently, so a plug-in without timers costs at least 20
      // ms here and is no error.
      Sleep(1);
    }
  }

  // A plug-in's timer window: its class is named per build and module load.
  static bool IsTimerWindow(HWND w)
  {
    wchar_t name[256] = {};
    return GetClassNameW(w, name, 256) > 0 && iplug::platform::IsTimerWindowClass(name);
  }

  // Every timer window of this thread. The walk over the message-only windows
  // breaks off when another process destroys the window it stands on, so the
  // result is the union of several walks.
  static std::vector<HWND> TimerWindowsOfThisThread()
  {
    std::vector<HWND> out;
    for (int pass = 0; pass < 4; ++pass)
    {
      HWND w = nullptr;
      while ((w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr)
        if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && IsTimerWindow(w) &&
            std::find(out.begin(), out.end(), w) == out.end())
          out.push_back(w);
    }
    return out;
  }

  void Pump(int ms)
  {
    auto ours = [this](HWND w) {
      return std::any_of(mTimers.begin(), mTimers.end(), [w](const Timer& t) { return t.window == w; });
    };
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    {
      if (m.message == WM_TIMER && ours(m.hwnd))
        continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    // Windows that the plug-in destroyed since the last call leave the list first. One destroyed
    // during the loop below is caught by the IsWindow test there.
    std::erase_if(mTimers, [](const Timer& t) { return !IsWindow(t.window); });
    // One step per simulated millisecond: an interval of 30 and a Pump of 100 send messages at 30,
    // 60 and 90, and the remaining 10 count toward the next call.
    for (int t = 0; t < ms; ++t)
      for (Timer& tm : mTimers)
        if (++tm.elapsed >= tm.interval && IsWindow(tm.window))
        {
          tm.elapsed = 0;
          SendMessageW(tm.window, WM_TIMER, iplug::platform::kTimerEventId, 0);
        }
  }

  ~HostContext() override = default;

  HandlerLog log;

private:
  HostOptions mOptions;
  struct Timer
  {
    HWND window;
    int interval;
    int elapsed;
  };
  std::vector<Timer> mTimers;
#else
  void Pump(int ms)
  {
    for (int t = 0; t < ms; ++t)
    {
      // Copy: a handler may unregister itself.
      auto timers = mTimers;
      for (auto& tm : timers)
      {
        // Looked up anew in the live list, because an earlier handler may have removed this entry
        // or moved it. The count is also kept there, as the copy is discarded after each step.
        auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& x) { return x.handler == tm.handler; });
        if (it == mTimers.end())
          continue;
        if (++it->elapsed >= it->interval)
        {
          // Reset before the call: onTimer may unregister the timer, and the iterator must not be
          // used after that.
          it->elapsed = 0;
          it->handler->onTimer();
        }
      }
    }
    // Descriptors are not polled. Each handler is called once per Pump, after the timers, whether
    // or not there is data, so it has to cope with finding nothing to read.
    auto handlers = mEventHandlers;
    for (auto& h : handlers)
      h.first->onFDIsSet(h.second);
  }

  ~HostContext() override
  {
    // Gives back the references of handlers that the plug-in never unregistered.
    for (auto& t : mTimers)
      t.handler->release();
    for (auto& h : mEventHandlers)
      h.first->release();
  }

  HandlerLog log;

private:
  HostOptions mOptions;
  struct Timer
  {
    Linux::ITimerHandler* handler;
    int interval;
    int elapsed;
  };
  std::vector<Timer> mTimers;
  std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> mEventHandlers;
#endif
};

// --- Module ---

namespace {

#if defined(_WIN32)
constexpr const char* kArchDir = "/Contents/x86_64-win/";
constexpr const char* kLibSuffix = ".vst3";
constexpr const char* kEntryName = "InitDll";
constexpr const char* kExitName = "ExitDll";

void* OpenLibrary(const std::string& path, std::string& error)
{
  std::string p = path;
  // LoadLibraryExW needs backslashes in a path. The altered search path makes Windows look for
  // dependent libraries beside the module instead of beside the host.
  std::replace(p.begin(), p.end(), '/', '\\');
  // With a length of -1 the count includes the terminating zero. If the conversion fails, n is 0
  // and w holds an empty path, so the load fails and reports its error.
  const int n = MultiByteToWideChar(CP_UTF8, 0, p.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, p.c_str(), -1, w.data(), n);
  HMODULE h = LoadLibraryExW(w.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!h)
    error = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(h);
}
void* Symbol(void* lib, const char* name)
{
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void CloseLibrary(void* lib) { FreeLibrary(static_cast<HMODULE>(lib)); }
// InitDll takes no argument, unlike ModuleEntry on Linux, which gets the library handle; the
// shared signature hides that difference from Module::Load.
bool CallEntry(void* fn, void*) { return reinterpret_cast<bool (*)()>(fn)(); }
#else
constexpr const char* kArchDir = "/Contents/x86_64-linux/";
constexpr const char* kLibSuffix = ".so";
constexpr const char* kEntryName = "ModuleEntry";
constexpr const char* kExitName = "ModuleExit";

void* OpenLibrary(const std::string& path, std::string& error)
{
  // RTLD_NOW makes a missing symbol fail here and not at some later call. RTLD_LOCAL keeps the
  // module's symbols from being used to resolve those of other modules.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h)
  {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* e = dlerror();
    error = e ? e : "unknown error";
  }
  return h;
}
void* Symbol(void* lib, const char* name) { return dlsym(lib, name); }
void CloseLibrary(void* lib) { dlclose(lib); }
bool CallEntry(void* fn, void* lib) { return reinterpret_cast<bool (*)(void*)>(fn)(lib); }
#endif

} // namespace

std::unique_ptr<Module> Module::Load(const std::string& bundlePath, std::string& error)
{
  std::string lib = bundlePath;
  // Trailing separators would hide the .vst3 ending tested below. One character is always left, so
  // "/" stays as it is.
  while (lib.size() > 1 && (lib.back() == '/' || lib.back() == '\\'))
    lib.pop_back();
  // A bundle path is extended to the library inside: on Linux dir/Gain.vst3 becomes
  // dir/Gain.vst3/Contents/x86_64-linux/Gain.so. A path that already contains the architecture
  // folder is the library itself and stays unchanged; on Windows that file ends in .vst3 too.
  if (lib.size() > 5 && lib.substr(lib.size() - 5) == ".vst3" && lib.find(kArchDir) == std::string::npos)
  {
    const size_t slash = lib.find_last_of("/\\");
    const std::string stem = lib.substr(slash == std::string::npos ? 0 : slash + 1);
    lib += kArchDir + stem.substr(0, stem.size() - 5) + kLibSuffix;
  }
  std::string why;
  void* h = OpenLibrary(lib, why);
  if (!h)
  {
    error = "cannot load " + lib + ": " + why;
    return nullptr;
  }
  // Both symbols are looked up before the entry function runs, so a library of another kind is
  // closed without having been initialized.
  void* entry = Symbol(h, kEntryName);
  auto getFactory = reinterpret_cast<GetFactoryProc>(Symbol(h, "GetPluginFactory"));
  if (!entry || !getFactory)
  {
    error = lib + " is not a VST3 module (" + kEntryName + " or GetPluginFactory missing)";
    CloseLibrary(h);
    return nullptr;
  }
  if (!CallEntry(entry, h))
  {
    error = std::string(kEntryName) + " failed for " + lib;
    CloseLibrary(h);
    return nullptr;
  }
  // From here the Module owns the handle. If the factory turns out null, its destructor calls the
  // exit function and closes the library, where the failures above had to close it by hand.
  std::unique_ptr<Module> m(new Module());
  m->mLib = h;
  m->mGetFactory = getFactory;
  m->mFactory = getFactory();
  if (!m->mFactory)
  {
    error = "GetPluginFactory returned null";
    return nullptr;
  }
  return m;
}

Module::~Module()
{
  // The factory's code lies in the library, so it goes first, then the module's exit function
  // runs, and only then is the library unloaded.
  if (mFactory)
    mFactory->release();
  if (mLib)
  {
    if (auto exitFn = reinterpret_cast<bool (*)()>(Symbol(mLib, kExitName)))
      exitFn();
    CloseLibrary(mLib);
  }
}

// Calls the exported function again instead of returning mFactory. Module does not track the
// reference this yields, so releasing it is up to the caller.
IPluginFactory* Module::CallGetPluginFactory() const { return mGetFactory ? mGetFactory() : nullptr; }

FactoryInfo Module::GetFactoryInfo() const
{
  PFactoryInfo fi{};
  FactoryInfo out;
  // If the factory gives no information, the caller gets a default FactoryInfo and no error.
  if (mFactory && mFactory->getFactoryInfo(&fi) == kResultOk)
  {
    out.vendor = fi.vendor;
    out.url = fi.url;
    out.email = fi.email;
    out.flags = fi.flags;
  }
  return out;
}

std::vector<ClassInfo> Module::GetClasses() const
{
  std::vector<ClassInfo> out;
  if (!mFactory)
    return out;
  // Stays null for a factory that offers only the first interface version.
  IPluginFactory2* f2 = nullptr;
  mFactory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2));
  for (int32 i = 0; i < mFactory->countClasses(); ++i)
  {
    ClassInfo ci;
    PClassInfo2 info2{};
    if (f2 && f2->getClassInfo2(i, &info2) == kResultOk)
    {
      std::memcpy(ci.cid.data(), info2.cid, 16);
      ci.name = info2.name;
      ci.category = info2.category;
      ci.subCategories = info2.subCategories;
      ci.vendor = info2.vendor;
      ci.version = info2.version;
      ci.sdkVersion = info2.sdkVersion;
      ci.cardinality = info2.cardinality;
      ci.classFlags = info2.classFlags;
    }
    else
    {
      // The older structure has only ID, cardinality, category and name; the remaining fields of
      // ci keep their defaults.
      PClassInfo info{};
      mFactory->getClassInfo(i, &info);
      std::memcpy(ci.cid.data(), info.cid, 16);
      ci.name = info.name;
      ci.category = info.category;
      ci.cardinality = info.cardinality;
    }
    out.push_back(ci);
  }
  if (f2)
    f2->release();
  return out;
}

// --- Plugin ---

std::unique_ptr<Plugin> Plugin::Create(Module& module, std::string& error, const uint8_t* cid,
                                       const HostOptions& options)
{
  // Without a cid the first class of the module is taken; otherwise cid must point to 16 bytes,
  // which the factory checks by finding the class or not.
  auto classes = module.GetClasses();
  if (classes.empty())
  {
    error = "the module offers no class";
    return nullptr;
  }
  std::array<uint8_t, 16> id = classes[0].cid;
  if (cid)
    std::memcpy(id.data(), cid, 16);
  std::unique_ptr<Plugin> p(new Plugin());
  // From here the destructor cleans up whichever members are set, so the failure paths below only
  // fill in error and return. The host object is counted and released there, while the change list
  // is deleted.
  p->mHost = new HostContext(options);
  p->mChanges = new ParameterChanges();
  void* obj = nullptr;
  if (module.Factory()->createInstance(reinterpret_cast<const char*>(id.data()), IComponent::iid.toTUID(), &obj) !=
        kResultOk ||
      !obj)
  {
    error = "createInstance failed";
    return nullptr;
  }
  p->mComponent = static_cast<IComponent*>(obj);
#if defined(_WIN32)
  // Taken right before initialize, so that timer windows of other instances on this thread are not
  // adopted as this one's.
  const std::vector<HWND> timersBefore = HostContext::TimerWindowsOfThisThread();
#endif
  if (p->mComponent->initialize(static_cast<IHostApplication*>(p->mHost)) != kResultOk)
  {
    error = "initialize failed";
    return nullptr;
  }
#if defined(_WIN32)
  p->mHost->AdoptTimerWindows(timersBefore);
#endif
  // Processor and controller must be interfaces of the component itself. A plug-in with a separate
  // controller class is refused, as no second object is created or connected.
  p->mComponent->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&p->mProcessor));
  p->mComponent->queryInterface(IEditController::iid, reinterpret_cast<void**>(&p->mController));
  if (!p->mProcessor || !p->mController)
  {
    error = "the class is not a single-component effect";
    return nullptr;
  }
  p->mController->setComponentHandler(static_cast<IComponentHandler*>(p->mHost));
  return p;
}

Plugin::~Plugin()
{
  // Teardown runs backwards: stop processing, detach the handler, drop the extra interfaces, then
  // terminate while the component is still held. The host goes last because the plug-in may call
  // it until terminate returns.
  if (mActive)
    Stop();
  if (mController)
  {
    mController->setComponentHandler(nullptr);
    mController->release();
  }
  if (mProcessor)
    mProcessor->release();
  if (mComponent)
  {
    mComponent->terminate();
    mComponent->release();
  }
  delete mChanges;
  if (mHost)
    mHost->release();
}

HandlerLog& Plugin::Log() { return mHost->log; }

std::vector<ParamInfo> Plugin::Params() const
{
  std::vector<ParamInfo> out;
  for (int32 i = 0; i < mController->getParameterCount(); ++i)
  {
    ParameterInfo pi{};
    // Parameters that give no information are left out, so an index into the result need not match
    // the plug-in's own; use the ID.
    if (mController->getParameterInfo(i, pi) != kResultOk)
      continue;
    ParamInfo p;
    p.id = pi.id;
    p.title = FromUtf16(reinterpret_cast<const char16_t*>(pi.title), 128);
    p.units = FromUtf16(reinterpret_cast<const char16_t*>(pi.units), 128);
    p.stepCount = pi.stepCount;
    p.defaultNormalized = pi.defaultNormalizedValue;
    p.flags = pi.flags;
    out.push_back(p);
  }
  return out;
}

// The title must match exactly, and the first of several equal ones is taken. The 64-bit result
// has room for every 32-bit ID beside the -1 for not found. Each call lists all parameters anew,
// so keep the ID when it is needed often.
int64_t Plugin::ParamIdByTitle(const std::string& title) const
{
  for (auto& p : Params())
    if (p.title == title)
      return p.id;
  return -1;
}

std::string Plugin::ParamDisplay(uint32_t id, double normalized) const
{
  String128 s{};
  // A failure shows as an empty string, the same as an empty text from the plug-in.
  if (mController->getParamStringByValue(id, normalized, s) != kResultOk)
    return {};
  return FromUtf16(reinterpret_cast<const char16_t*>(s), 128);
}

double Plugin::PlainToNormalized(uint32_t id, double plain) const
{
  return mController->plainParamToNormalized(id, plain);
}
double Plugin::NormalizedToPlain(uint32_t id, double n) const { return mController->normalizedParamToPlain(id, n); }

bool Plugin::Setup(const ProcessConfig& config)
{
  // Bus arrangement and processing setup may change only while the component is inactive. A false
  // result below therefore leaves the plug-in stopped, with the new configuration already stored.
  if (mActive)
    Stop();
  mConfig = config;
  // Everything except 1 asks for stereo, so channels is expected to be 1 or 2.
  SpeakerArrangement arr = config.channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
  if (mProcessor->setBusArrangements(&arr, 1, &arr, 1) != kResultOk)
    return false;
  ProcessSetup setup{};
  setup.processMode = config.offline ? kOffline : kRealtime;
  setup.symbolicSampleSize = config.float64 ? kSample64 : kSample32;
  setup.maxSamplesPerBlock = config.maxBlock;
  setup.sampleRate = config.sampleRate;
  if (mProcessor->setupProcessing(setup) != kResultOk)
    return false;
  // Activation comes before processing starts; Stop undoes the two in reverse order.
  mComponent->setActive(true);
  mProcessor->setProcessing(true);
  mActive = true;
  return true;
}

void Plugin::Stop()
{
  // Makes a second call harmless, so Setup and the destructor can rely on it.
  if (!mActive)
    return;
  mProcessor->setProcessing(false);
  mComponent->setActive(false);
  mActive = false;
}

int Plugin::LatencySamples() const { return static_cast<int>(mProcessor->getLatencySamples()); }

void Plugin::QueueParam(uint32_t id, double normalized, int32_t sampleOffset)
{
  int32 idx = 0;
  // Nothing reaches the plug-in yet; the change waits for the next Process call. idx is only a
  // place for the two results, first the queue's index and then the point's.
  IParamValueQueue* q = mChanges->addParameterData(id, idx);
  q->addPoint(sampleOffset, normalized, idx);
  // The controller side sees host changes too, as a DAW keeps both in step.
}

// Serves both sample types; T has to match the float64 setting given to Setup. Sizes are not
// checked: in and out each need the configured number of channels with at least frames samples,
// and frames must not exceed maxBlock.
template <class T>
tresult Plugin::ProcessT(const std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int frames)
{
  const int nch = mConfig.channels;
  std::vector<T*> inPtrs(static_cast<size_t>(nch)), outPtrs(static_cast<size_t>(nch));
  for (int c = 0; c < nch; ++c)
  {
    // The const is dropped only because the bus structure has no read-only pointers; the samples
    // are still meant as input.
    inPtrs[static_cast<size_t>(c)] = const_cast<T*>(in[static_cast<size_t>(c)].data());
    outPtrs[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data();
  }
  AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = nch;
  outBus.numChannels = nch;
  if constexpr (sizeof(T) == 8)
  {
    inBus.channelBuffers64 = reinterpret_cast<Sample64**>(inPtrs.data());
    outBus.channelBuffers64 = reinterpret_cast<Sample64**>(outPtrs.data());
  }
  else
  {
    inBus.channelBuffers32 = reinterpret_cast<Sample32**>(inPtrs.data());
    outBus.channelBuffers32 = reinterpret_cast<Sample32**>(outPtrs.data());
  }
  ProcessContext ctx{};
  ctx.sampleRate = mConfig.sampleRate;
  ctx.projectTimeSamples = mSamplePos;
  ProcessData data{};
  data.processMode = mConfig.offline ? kOffline : kRealtime;
  data.symbolicSampleSize = sizeof(T) == 8 ? kSample64 : kSample32;
  data.numSamples = frames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = mChanges;
  data.processContext = &ctx;
  // The callback encloses process alone, so a caller can tell audio work from the controller
  // update that follows.
  if (onAudioCall)
    onAudioCall(true);
  const tresult r = mProcessor->process(data);
  if (onAudioCall)
    onAudioCall(false);
  // Keep the controller in step with what the processor received.
  for (int32 i = 0; syncControllerAfterProcess && i < mChanges->getParameterCount(); ++i)
  {
    // Only the last point counts: offsets 0 and 100 with values 0.2 and 0.7 leave the controller
    // at 0.7, the value in force when the block ends.
    IParamValueQueue* q = mChanges->getParameterData(i);
    int32 off = 0;
    double v = 0;
    if (q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, off, v) == kResultOk)
      mController->setParamNormalized(q->getParameterId(), v);
  }
  // Cleared even when process failed, so a change is sent to one block only. The loop above reads
  // the queues and has to come first.
  mChanges->Clear();
  // Advances on failure too, and Setup does not reset it, so the project position runs on across
  // setups.
  mSamplePos += frames;
  return r;
}

tresult Plugin::Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int frames)
{
  return ProcessT(in, out, frames);
}

tresult Plugin::Process(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int frames)
{
  return ProcessT(in, out, frames);
}

// Hands the data over untouched: no queued parameters, no onAudioCall, no controller update, and
// the sample position stays.
tresult Plugin::ProcessRaw(ProcessData& data) { return mProcessor->process(data); }

std::vector<uint8_t> GetComponentState(IComponent& component)
{
  auto* s = new MemoryStream();
  std::vector<uint8_t> out;
  // Copied out before the stream is released. An empty result means either that getState failed or
  // that the state has no bytes.
  if (component.getState(s) == kResultOk)
    out = s->Bytes();
  s->release();
  return out;
}

tresult SetComponentState(IComponent& component, const std::vector<uint8_t>& bytes)
{
  // A fresh stream over a copy of the bytes starts at position 0, where the plug-in begins to
  // read.
  auto* s = new MemoryStream(bytes);
  const tresult r = component.setState(s);
  s->release();
  return r;
}

std::vector<uint8_t> Plugin::GetState() const { return GetComponentState(*mComponent); }

tresult Plugin::SetState(const std::vector<uint8_t>& bytes) { return SetComponentState(*mComponent, bytes); }

void Plugin::SetChannelContext(const std::string& name, int64_t index, int64_t color)
{
  Vst::ChannelContext::IInfoListener* l = nullptr;
  // A component without this listener simply gets nothing; that is not reported.
  if (mComponent->queryInterface(Vst::ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&l)) != kResultOk)
    return;
  auto* list = new AttributeList();
  const std::u16string w = ToUtf16Ascii(name);
  list->setString(Vst::ChannelContext::kChannelNameKey, reinterpret_cast<const TChar*>(w.c_str()));
  list->setInt(Vst::ChannelContext::kChannelIndexKey, index);
  list->setInt(Vst::ChannelContext::kChannelColorKey, color);
  l->setChannelContextInfos(list);
  // Drops the reference from new. A plug-in that wants to keep the list has to hold one of its
  // own.
  list->release();
  l->release();
}

// Advances simulated time by ms without sleeping; call it on the thread that created the plug-in,
// where its timer windows live.
void Plugin::PumpTimers(int ms) { mHost->Pump(ms); }

// The caller receives the view's reference and has to release it before the Plugin goes. The
// result is null when the plug-in has no editor.
IPlugView* Plugin::CreateView() { return mController->createView(ViewType::kEditor); }

bool LoadPlugin(const std::string& bundlePath, LoadedPlugin& out, std::string& error)
{
  // The old plug-in goes before its module is replaced, as its destructor runs code in that
  // library. If only Create fails, out.module stays loaded while out.plugin is null.
  out.plugin.reset();
  out.module = Module::Load(bundlePath, error);
  if (out.module)
    out.plugin = Plugin::Create(*out.module, error);
  return out.plugin != nullptr;
}

// Gives 32 upper-case digits in memory order; a byte of 0x3F becomes "3F".
std::string CidToHex(const std::array<uint8_t, 16>& cid)
{
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : cid)
  {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

// Builds a drum, bass and chord loop at 120 bpm, always as a stereo mix first, so channels may be
// 1 or 2. The noise generator has a fixed seed, so repeated calls with the same arguments give the
// same signal.
std::vector<std::vector<float>> MakeDemoSignal(double rate, double seconds, int channels)
{
  // A negative length counts as 0 and gives empty channels.
  const size_t n = static_cast<size_t>(std::max(0.0, seconds) * rate);
  std::vector<std::vector<double>> mix(2, std::vector<double>(n, 0.0));
  const double bpm = 120.0, beat = 60.0 / bpm;
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const double pi = 3.14159265358979323846;
  // Chords: four bars, each a triad of detuned saw-like partials.
  const double chords[4][3] = {
    {220.0, 277.18, 329.63}, {196.0, 246.94, 293.66}, {174.61, 220.0, 261.63}, {196.0, 246.94, 311.13}};
  const double bassNotes[4] = {55.0, 49.0, 43.65, 49.0};
  double kickPhase = 0.0;
  for (size_t i = 0; i < n; ++i)
  {
    const double t = static_cast<double>(i) / rate;
    // A beat lasts 0.5 s and a bar 2 s: at t = 5 s the quotient is 2.5, so bar 2 plays. The
    // pattern repeats after 8 s.
    const int bar = static_cast<int>(t / (4 * beat)) % 4;
    const double inBeat = std::fmod(t, beat);
    const double inHalf = std::fmod(t, beat / 2);
    // Kick on every beat: pitch-swept sine with a fast decay.
    const double kEnv = std::exp(-inBeat * 18.0);
    // The pitch falls from 165 Hz toward 45 Hz within each beat, so the phase is summed sample by
    // sample; computing it as frequency times t would make it jump.
    kickPhase += 2 * pi * (45.0 + 120.0 * std::exp(-inBeat * 40.0)) / rate;
    const double kick = 0.9 * kEnv * std::sin(kickPhase);
    // Snare on beats 2 and 4: noise burst plus a body tone.
    const int beatIdx = static_cast<int>(t / beat) % 4;
    // beatIdx counts from 0, so 1 and 3 are the second and fourth beats.
    const double sEnv = (beatIdx == 1 || beatIdx == 3) ? std::exp(-inBeat * 25.0) : 0.0;
    const double snare = sEnv * (0.5 * noise(rng) + 0.3 * std::sin(2 * pi * 190.0 * t));
    // Hi-hat on eighths: short bright noise.
    const double hat = 0.15 * std::exp(-inHalf * 90.0) * noise(rng);
    // Bass: square-ish tone following the bar.
    const double bf = bassNotes[bar];
    // tanh flattens the sine's peaks toward a square. The last factor starts at 1.0 on each beat
    // and sinks toward 0.6.
    const double bass = 0.35 * std::tanh(3.0 * std::sin(2 * pi * bf * t)) * (0.6 + 0.4 * std::exp(-inBeat * 4.0));
    double padL = 0.0, padR = 0.0;
    for (int k = 0; k < 3; ++k)
    {
      const double f = chords[bar][k];
      for (int h = 1; h <= 5; ++h)
      {
        // Five harmonics falling as 1/h make the saw-like tone. Left is tuned 0.2 % up and right
        // 0.2 % down with a phase offset, so the channels differ and a stereo effect has something
        // to work on.
        const double a = 0.06 / h;
        padL += a * std::sin(2 * pi * f * h * t * 1.002);
        padR += a * std::sin(2 * pi * f * h * t * 0.998 + 0.5);
      }
    }
    // A square click every two bars: full-scale steps give inter-sample peaks.
    const double click = (std::fmod(t, 8 * beat) < 0.002) ? 0.95 * (std::sin(2 * pi * 11025.0 * t) > 0 ? 1 : -1) : 0.0;
    // Kick, snare, bass and click are equal on both sides; the hat leans right with 0.7 against
    // 1.3, and the chords differ by their tuning.
    mix[0][i] = kick + 0.8 * snare + hat * 0.7 + bass + padL + click;
    mix[1][i] = kick + 0.8 * snare + hat * 1.3 + bass + padR + click;
  }
  std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(n));
  for (size_t i = 0; i < n; ++i)
  {
    // Mono is the average of both sides, then scaled like stereo: 1.0 and 0.6 give 0.8 * 0.42 =
    // 0.336. The factor leaves headroom for the summed parts, though nothing is clipped here.
    if (channels == 1)
      out[0][i] = static_cast<float>(0.5 * (mix[0][i] + mix[1][i]) * 0.42);
    else
      for (int c = 0; c < channels; ++c)
        out[static_cast<size_t>(c)][i] = static_cast<float>(mix[static_cast<size_t>(c)][i] * 0.42);
  }
  return out;
}

} // namespace vsthost
