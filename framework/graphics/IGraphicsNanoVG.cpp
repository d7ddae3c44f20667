/*
 * Draws the editor with NanoVG on OpenGL and turns window events into input for the base class.
 * One NanoVG context, mVG, is in use at a time: a headless one that only measures text until the
 * window's GL context replaces it. A tick asks for a redisplay, the expose event calls Draw, and
 * the base class draws in regions between BeginFrame and EndFrame, into an off-screen framebuffer
 * where GL offers one. Events arrive in physical pixels and are divided by the total scale. A
 * message box runs a nested event loop, during which pointer events go to the box and not to the
 * controls.
 */
#include "framework/graphics/IGraphicsNanoVG.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "framework/graphics/IGraphicsResources.h"
#include "framework/graphics/NanoVGGl2.h"
#include "framework/platform/FileIo.h"
#include "framework/platform/SystemFonts.h"
#include "framework/platform/Screen.h"

#include "nanovg.h"
// Must come before nanovg_gl.h, which declares only the functions of the GL version chosen by this
// macro.
#define NANOVG_GL2 1
#include "nanovg_gl.h"

namespace iplug {

namespace {

constexpr const char* kFallbackFont = "__fallback";

// NanoVG measures angles clockwise from 3 o'clock, so a quarter turn is taken off: 0 degrees
// becomes -pi/2 (the top) and 90 degrees becomes 0 (the right).
float Rad(float degreesFromTop) { return (degreesFromTop - 90.f) * std::numbers::pi_v<float> / 180.f; }

// Channels outside 0..255 are clamped, and the blend weight scales only the alpha: A = 51 at
// weight 0.5 gives 0.2 x 0.5 = 0.1.
NVGcolor ToNVG(const IColor& c, const IBlend* blend)
{
  const float a = static_cast<float>(std::clamp(c.A, 0, 255)) / 255.f * BlendWeight(blend);
  return nvgRGBAf(static_cast<float>(std::clamp(c.R, 0, 255)) / 255.f,
                  static_cast<float>(std::clamp(c.G, 0, 255)) / 255.f,
                  static_cast<float>(std::clamp(c.B, 0, 255)) / 255.f, a);
}

// A renderer that keeps texture sizes and draws nothing (fonts and measuring only).
struct NullRenderer
{
  std::map<int, std::pair<int, int>> textures;
  // Ids start at 1 because NanoVG takes a texture id of 0 as a failure to create it.
  int next = 1;

  static NullRenderer* Self(void* p) { return static_cast<NullRenderer*>(p); }
  // Nonzero means success; with 0 NanoVG would give up creating the context.
  static int Create(void*, void*) { return 1; }
  static int CreateTexture(void* p, int, int w, int h, int, const unsigned char*)
  {
    auto* self = Self(p);
    self->textures[self->next] = {w, h};
    return self->next++;
  }
  static int DeleteTexture(void* p, int image) { return Self(p)->textures.erase(image) ? 1 : 0; }
  static int UpdateTexture(void*, int, int, int, int, int, const unsigned char*) { return 1; }
  // NanoVG asks for the size of its font atlas, so the sizes must be kept although no pixels are.
  static int TextureSize(void* p, int image, int* w, int* h)
  {
    auto it = Self(p)->textures.find(image);
    if (it == Self(p)->textures.end())
      return 0;
    *w = it->second.first;
    *h = it->second.second;
    return 1;
  }
  static void Viewport(void*, float, float, float) {}
  static void Cancel(void*) {}
  static void Flush(void*) {}
  static void Fill(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, const float*, const NVGpath*, int)
  {
  }
  static void Stroke(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, float, const NVGpath*, int) {}
  static void Triangles(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, const NVGvertex*, int, float) {}
  // NanoVG calls this from nvgDeleteInternal, which is how the renderer allocated in
  // CreateNullContext is freed.
  static void Delete(void* p) { delete Self(p); }
};

NVGcontext* CreateNullContext()
{
  NVGparams params{};
  params.userPtr = new NullRenderer();
  params.edgeAntiAlias = 1;
  params.renderCreate = NullRenderer::Create;
  params.renderCreateTexture = NullRenderer::CreateTexture;
  params.renderDeleteTexture = NullRenderer::DeleteTexture;
  params.renderUpdateTexture = NullRenderer::UpdateTexture;
  params.renderGetTextureSize = NullRenderer::TextureSize;
  params.renderViewport = NullRenderer::Viewport;
  params.renderCancel = NullRenderer::Cancel;
  params.renderFlush = NullRenderer::Flush;
  params.renderFill = NullRenderer::Fill;
  params.renderStroke = NullRenderer::Stroke;
  params.renderTriangles = NullRenderer::Triangles;
  params.renderDelete = NullRenderer::Delete;
  return nvgCreateInternal(&params, nullptr);
}

// Falls back to the first embedded resource when Roboto is missing, and to null when the first
// entry of the table has no name, which marks it as empty.
const EmbeddedResource* FallbackFontResource()
{
  if (const EmbeddedResource* r = FindEmbeddedResource("Roboto-Regular.ttf"))
    return r;
  const EmbeddedResource* first = EmbeddedResources();
  return first->name ? first : nullptr;
}

// The system's fallback faces, read once per process and shared by every context
// (NanoVG keeps a pointer to the bytes).
struct SystemFace
{
  std::string bytes;
  int index;
};

// Faces that cannot be read, or exceed the limit of 64 x 2^20 = 67108864 bytes, are left out. The
// list must not change once built: contexts hold pointers into these strings, and SystemFaceIds
// names fonts by their position here.
const std::vector<SystemFace>& SystemFaces()
{
  static const std::vector<SystemFace> faces = [] {
    constexpr size_t kMaxFontBytes = 64u << 20;
    std::vector<SystemFace> out;
    for (const platform::FontFace& f : platform::FallbackFontFaces())
    {
      SystemFace face{{}, f.index};
      if (platform::ReadRegularFile(f.file, kMaxFontBytes, face.bytes) == platform::ReadResult::kOk)
        out.push_back(std::move(face));
    }
    return out;
  }();
  return faces;
}

// The context's ids of the system faces, created at the first call.
std::vector<int> SystemFaceIds(NVGcontext* vg)
{
  std::vector<int> ids;
  const std::vector<SystemFace>& faces = SystemFaces();
  for (size_t i = 0; i < faces.size(); ++i)
  {
    const std::string name = "__system" + std::to_string(i);
    // Looking the name up first lets this run again on the same context without registering a face
    // twice.
    int id = nvgFindFont(vg, name.c_str());
    if (id < 0)
      id = nvgCreateFontMemAtIndex(vg, name.c_str(),
                                   reinterpret_cast<unsigned char*>(const_cast<char*>(faces[i].bytes.data())),
                                   static_cast<int>(faces[i].bytes.size()), 0, faces[i].index);
    // A face NanoVG cannot parse gives a negative id and is skipped; the others keep their order,
    // which is the order in which missing glyphs are sought.
    if (id >= 0)
      ids.push_back(id);
  }
  return ids;
}

} // namespace

IGraphics* MakeGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
{
  return new IGraphicsNanoVG(dlg, w, h, fps, scale);
}

IGraphicsNanoVG::IGraphicsNanoVG(IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : IGraphics(dlg, w, h, fps, scale)
{
  // Text can be measured before the window's GL context exists.
  CreateHeadlessContext();
}

// CloseWindow comes first because the GL context's NanoVG state has to be deleted while that
// context exists. What can remain is the headless context, which nvgCreateGL2 did not make and so
// needs nvgDeleteInternal.
IGraphicsNanoVG::~IGraphicsNanoVG()
{
  CloseWindow();
  if (mVG && mHeadless)
    nvgDeleteInternal(mVG);
  mVG = nullptr;
}

void IGraphicsNanoVG::CreateHeadlessContext()
{
  if (mVG)
    return;
  mVG = CreateNullContext();
  mHeadless = mVG != nullptr;
  AddFontsToContext();
}

bool IGraphicsNanoVG::OpenWindow(void* parent)
{
  if (mWindow)
    return true;
  mWindow = std::make_unique<platform::PuglWindow>(static_cast<platform::PuglWindow::Handler&>(*this));
  // OnGlCreate leaves mVG null when nvgCreateGL2 fails, so a window that opened without a drawing
  // context counts as a failure too.
  if (!mWindow->Open(reinterpret_cast<uintptr_t>(parent), WindowWidth(), WindowHeight(), IPLUG_WINDOW_CLASS_BASE) ||
      !mVG)
  {
    mWindow.reset();
    return false;
  }
  IGraphics::OpenWindow(parent);
  SetAllControlsDirty();
  return true;
}

// May be called again after the window is closed, as the destructor does. The timer stops first,
// while there is still a window to stop it on.
void IGraphicsNanoVG::CloseWindow()
{
  StopPlatformTimer();
  if (mWindow)
  {
    mWindow->Close(); // deletes the GL context's NanoVG state in OnGlDestroy
    mWindow.reset();
  }
  IGraphics::CloseWindow();
}

uintptr_t IGraphicsNanoVG::GetNativeWindow() const { return mWindow ? mWindow->GetNativeWindow() : 0; }

float IGraphicsNanoVG::QueryPlatformScale() const { return mWindow ? mWindow->GetScaleFactor() : 1.f; }

bool IGraphicsNanoVG::QueryScreenWorkArea(void* parent, int& width, int& height) const
{
  return platform::ScreenWorkArea(parent, width, height);
}

// Replaces a running timer. The callback is stored only once the window's timer has started,
// because OnTick takes a set mOnTimer to mean that the host's message loop delivers the paint.
bool IGraphicsNanoVG::StartPlatformTimer(int milliseconds, std::function<void()> onTimer)
{
  StopPlatformTimer();
  // Dividing by 1000.0 keeps the fraction: 16 ms becomes 0.016 s, where an integer division would
  // give 0.
  if (!mWindow || !onTimer || milliseconds <= 0 || !mWindow->StartTimer(milliseconds / 1000.0))
    return false;
  mOnTimer = std::move(onTimer);
  return true;
}

void IGraphicsNanoVG::StopPlatformTimer()
{
  if (mWindow)
    mWindow->StopTimer();
  mOnTimer = nullptr;
}

void IGraphicsNanoVG::OnTimer()
{
  if (mOnTimer)
    mOnTimer();
}

int IGraphicsNanoVG::GetPlatformEventFd() const { return mWindow ? mWindow->GetConnectionFd() : -1; }

void IGraphicsNanoVG::ProcessPlatformEvents()
{
  if (mWindow)
    mWindow->Update(0.0);
}

// Asks for a redraw and does not draw by itself: the frame is made in OnExpose, so the result says
// that something was dirty. Without a window the base class does the whole tick.
bool IGraphicsNanoVG::OnTick()
{
  if (!mWindow)
    return IGraphics::OnTick();
  // The host, the system or a modal loop took the mouse mid-drag: no release will come.
  if (GetCapturedControl() && !mWindow->HoldsMouseCapture())
    OnMouseCaptureLost();
  // Must precede IsDirty, so that the controls marked here count in this tick. OnConfigure sets
  // the counter to 2, which makes the next two ticks draw in full.
  if (mFullRedraws > 0)
  {
    --mFullRedraws;
    SetAllControlsDirty();
  }
  const bool dirty = IsDirty();
  if (dirty)
    mWindow->PostRedisplay();
  // Under the window's own timer the host's message loop delivers the paint.
  if (!mOnTimer)
    mWindow->Update(0.0);
  return dirty;
}

// Arms OnExpose to write the picture after its next Draw. A null path becomes an empty one, which
// disarms it.
void IGraphicsNanoVG::SaveScreenshotOfNextFrame(const char* pngPath)
{
  mScreenshotPath = pngPath ? pngPath : "";
  mScreenshotDone = false;
  mScreenshotOk = false;
}

// Runs the event loop until OnExpose has written the file. It gives up after 300 rounds of up to
// 0.01 s waiting, about 3 s, plus the time spent handling events.
bool IGraphicsNanoVG::SaveScreenshot(const char* pngPath)
{
  if (!mWindow || !pngPath)
    return false;
  SaveScreenshotOfNextFrame(pngPath);
  // The frame is drawn at the next expose, once the window is mapped.
  for (int i = 0; i < 300 && !mScreenshotDone && mWindow; ++i)
  {
    mWindow->PostRedisplay();
    mWindow->Update(0.01);
  }
  // Disarms OnExpose, so that a frame drawn after a timeout does not write the file late.
  mScreenshotPath.clear();
  return mScreenshotDone && mScreenshotOk;
}

// --- window events ---

void IGraphicsNanoVG::OnGlCreate()
{
  // The headless context goes together with its fonts and ids. AddFontsToContext then registers
  // the fonts again from the list the base class keeps, so fonts loaded before the window opened
  // still work.
  if (mVG && mHeadless)
  {
    nvgDeleteInternal(mVG);
    mVG = nullptr;
    mHeadless = false;
  }
  // Stencil strokes keep a translucent stroke from darkening where it overlaps itself; they need a
  // stencil buffer, as fills do.
  mVG = nvgCreateGL2(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
  AddFontsToContext();
}

// Both deletions make GL calls, so this has to run while the GL context is still current.
void IGraphicsNanoVG::OnGlDestroy()
{
  DeleteFramebuffer();
  if (mVG && !mHeadless)
    nvgDeleteGL2(mVG);
  mVG = nullptr;
}

void IGraphicsNanoVG::OnExpose()
{
  if (!mVG)
    return;
  Draw();
  // The picture is taken right after Draw, while the back buffer still holds the finished frame.
  if (!mScreenshotPath.empty() && !mScreenshotDone)
  {
    mScreenshotOk = platform::WriteGlBackBufferPng(mScreenshotPath.c_str(), WindowWidth(), WindowHeight());
    mScreenshotDone = true;
  }
}

// The size is kept for EndFrame, which compares it with the frame's own size to find out whether
// the window's buffer has caught up.
void IGraphicsNanoVG::OnConfigure(int width, int height)
{
  mDrawableWidth = width;
  mDrawableHeight = height;
  // The GL drawable may take the new size only after the frame being drawn now:
  // draw the next ticks' frames in full too.
  mFullRedraws = 2;
  SetAllControlsDirty();
  if (mWindow)
    mWindow->PostRedisplay();
}

void IGraphicsNanoVG::OnButton(bool press, int button, float x, float y, const IMouseMod& mod, double time)
{
  // Physical to design pixels: with a draw scale of 1.5 and a screen scale of 2, s is 3 and a
  // press at x = 300 reaches the controls as 100.
  const float s = GetTotalScale();
  if (mModal)
  {
    // While a box is open only a left press does anything; other presses and all releases are
    // swallowed, so no control sees them.
    if (press && button == 0)
      ModalClick(x / s, y / s);
    return;
  }
  IMouseMod m = mod;
  if (press)
  {
    OnMouseDown(x / s, y / s, m, time);
  }
  else
  {
    // For a release, L and R name the button let go, whatever mod held: 0 is left and 1 is right.
    m.L = button == 0;
    m.R = button == 1;
    OnMouseUp(x / s, y / s, m);
  }
}

void IGraphicsNanoVG::OnMotion(float x, float y, const IMouseMod& mod)
{
  if (!mModal)
    OnMouseMove(x / GetTotalScale(), y / GetTotalScale(), mod);
}

void IGraphicsNanoVG::OnScroll(float x, float y, float dy, const IMouseMod& mod)
{
  if (!mModal)
    OnMouseWheel(x / GetTotalScale(), y / GetTotalScale(), mod, dy);
}

void IGraphicsNanoVG::OnPointerOut()
{
  if (!mModal)
    OnMouseOut();
}

// Not held back during a message box, unlike the pointer events, because the box gets its keys by
// this way, through PlatformModalKey.
void IGraphicsNanoVG::OnKey(float x, float y, const IKeyPress& key)
{
  OnKeyDown(x / GetTotalScale(), y / GetTotalScale(), key);
}

// Enter chooses the first button; Escape chooses No, or OK where that is the only button. Setting
// the result ends the loop in PlatformMessageBox. Other keys are reported as used, so they go no
// further while the box is open.
bool IGraphicsNanoVG::PlatformModalKey(const IKeyPress& key)
{
  if (mModal && key.VK == kVK_RETURN)
    mModal->result = mModal->type == kMB_YESNO ? kYES : kOK;
  else if (mModal && key.VK == kVK_ESCAPE)
    mModal->result = mModal->type == kMB_YESNO ? kNO : kOK;
  return true;
}

void IGraphicsNanoVG::OnFocusOut() { OnFocusLost(); }

void IGraphicsNanoVG::OnPointerGrabbed() { OnMouseCaptureLost(); }

void IGraphicsNanoVG::PlatformGrabKeyboard()
{
  if (mWindow)
    mWindow->GrabFocus();
}

void IGraphicsNanoVG::PlatformReleaseKeyboard()
{
  if (mWindow)
    mWindow->ReturnFocus();
}

bool IGraphicsNanoVG::SetClipboardText(const char* text)
{
  if (!mWindow || !text)
    return false;
  mWindow->SetClipboardText(text);
  return true;
}

bool IGraphicsNanoVG::RequestClipboardText(std::function<void(const std::string& text)> onText)
{
  if (!mWindow || !onText)
    return false;
  // Stored before the request is sent, so that it is in place however soon the answer comes. A new
  // request replaces one still waiting.
  mOnClipboardText = std::move(onText);
  mWindow->RequestClipboardText();
  return true;
}

void IGraphicsNanoVG::OnClipboardText(const std::string& text)
{
  // The function is taken out before it runs, so it can request the clipboard again without its
  // new callback being wiped. The member is cleared explicitly because a moved-from std::function
  // may still hold something.
  if (auto onText = std::move(mOnClipboardText))
  {
    mOnClipboardText = nullptr;
    onText(text);
  }
}

// --- frame ---

void IGraphicsNanoVG::UpdateFramebuffer()
{
  const int w = WindowWidth(), h = WindowHeight();
  // The buffer is kept as long as the physical window size stays the same; its pixels are what
  // lets a frame draw only the dirty parts.
  if (mFbo && w == mFboWidth && h == mFboHeight)
    return;
  DeleteFramebuffer();
  // With no framebuffer mFbo stays 0, and BeginFrame and EndFrame then leave the drawing in the
  // window's own buffer. A failed attempt is remembered, so it is not repeated each frame.
  if (mFboUnavailable || !GLAD_GL_ARB_framebuffer_object || w <= 0 || h <= 0)
    return;
  GLuint fbo = 0, buffers[2] = {0, 0};
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(2, buffers);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  // NanoVG fills through the stencil.
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  // Asked before unbinding, since GL reports on the framebuffer bound at that moment.
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Stored before the check of completeness, because DeleteFramebuffer frees what the members
  // name.
  mFbo = fbo;
  mFboColor = buffers[0];
  mFboStencil = buffers[1];
  if (!complete)
  {
    DeleteFramebuffer();
    mFboUnavailable = true;
    return;
  }
  mFboWidth = w;
  mFboHeight = h;
  // The new buffer's contents are undefined, so nothing from the last frame can be reused.
  SetAllControlsDirty();
}

void IGraphicsNanoVG::DeleteFramebuffer()
{
  if (mFbo)
  {
    const GLuint fbo = mFbo, buffers[2] = {mFboColor, mFboStencil};
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(2, buffers);
  }
  mFbo = mFboColor = mFboStencil = 0;
  mFboWidth = mFboHeight = 0;
}

void IGraphicsNanoVG::BeginFrame()
{
  if (!mVG || mHeadless)
    return;
  UpdateFramebuffer();
  if (mFbo)
    glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
}

// Prepares one rectangle for drawing: GL clips to it, it is cleared to black, and NanoVG starts a
// frame of its own. A headless context skips the GL calls but still gets the frame and the scale.
void IGraphicsNanoVG::BeginRegion(const IRECT& pixels)
{
  if (!mVG)
    return;
  const int w = WindowWidth(), h = WindowHeight();
  if (!mHeadless)
  {
    glViewport(0, 0, w, h);
    const int l = static_cast<int>(pixels.L), t = static_cast<int>(pixels.T);
    const int r = static_cast<int>(pixels.R), b = static_cast<int>(pixels.B);
    if (l > 0 || t > 0 || r < w || b < h)
    {
      // GL counts rows from the bottom.
      glEnable(GL_SCISSOR_TEST);
      // With a window 600 high, a region from T = 100 to B = 150 starts at row 600 - 150 = 450 and
      // is 50 high.
      glScissor(l, h - b, r - l, b - t);
      // NanoVG's GL flush turns the scissor test off by itself, which would let the region's
      // drawing spill over pixels kept from earlier frames.
      detail::KeepGlScissorTest(true);
    }
    glClearColor(0.f, 0.f, 0.f, 1.f);
    // The clear obeys the scissor too, so only this region is wiped. The stencil has to start at
    // zero for NanoVG's fills.
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  nvgBeginFrame(mVG, static_cast<float>(w), static_cast<float>(h), 1.f);
  // Comes after nvgBeginFrame, which resets the transform. The frame is set up in physical pixels,
  // and from here on one unit is one design pixel.
  nvgScale(mVG, GetTotalScale(), GetTotalScale());
}

void IGraphicsNanoVG::EndRegion()
{
  if (!mVG)
    return;
  // NanoVG queues its drawing and issues it here, so the scissor must stay on until this call
  // returns.
  nvgEndFrame(mVG);
  if (!mHeadless)
  {
    detail::KeepGlScissorTest(false);
    glDisable(GL_SCISSOR_TEST);
  }
}

// Relies on EndRegion having switched the scissor test off: GL clips both the clear and the blit
// to it, and only one region would reach the window.
void IGraphicsNanoVG::EndFrame()
{
  if (!mVG || mHeadless || !mFbo)
    return;
  // The whole frame goes to the window's back buffer, which a swap leaves undefined.
  const int w = WindowWidth(), h = WindowHeight();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (w != mDrawableWidth || h != mDrawableHeight)
  {
    // The window's buffer is not (yet) the frame's size: no stale pixels beside it.
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Only the read side is bound to the off-screen buffer; the draw side stays on the window, set
  // above. Both rectangles have the same size, so pixels are copied one to one.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, mFbo);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The rectangle is in design pixels, as the frame's scale applies to it. nvgScissor replaces the
// clip in force and does not intersect with it. Each call needs its PopClip, which restores the
// saved state.
void IGraphicsNanoVG::PushClip(const IRECT& r)
{
  if (!mVG)
    return;
  nvgSave(mVG);
  nvgScissor(mVG, r.L, r.T, r.W(), r.H());
}

void IGraphicsNanoVG::PopClip()
{
  if (mVG)
    nvgRestore(mVG);
}

// Only the window is resized here; the off-screen buffer follows at the next BeginFrame.
void IGraphicsNanoVG::PlatformResize(int width, int height)
{
  if (mWindow)
  {
    mWindow->SetSize(width, height);
    mWindow->PostRedisplay();
  }
}

void IGraphicsNanoVG::PlatformSetCursor(ECursor cursor)
{
  if (mWindow)
    mWindow->SetCursor(cursor);
}

// --- fonts and text ---

bool IGraphicsNanoVG::LoadFont(const char* fontID, const char* resourceName)
{
  // The base class records the font first, since AddFontsToContext works from that list.
  const bool found = IGraphics::LoadFont(fontID, resourceName);
  AddFontsToContext();
  return found;
}

// Brings the context up to date with the list of fonts and skips names it already has, so it can
// run after each load and for each new context. The first font registered under an id keeps it.
void IGraphicsNanoVG::AddFontsToContext()
{
  if (!mVG)
    return;
  // Glyphs missing from a font come from the system's faces, in their order.
  const std::vector<int> system = SystemFaceIds(mVG);
  auto create = [&](const char* name, const EmbeddedResource& r) {
    // The final 0 tells NanoVG not to free the bytes. It reads them for as long as the context
    // lives, so the resource data must outlast it.
    const int id = nvgCreateFontMem(mVG, name, const_cast<unsigned char*>(r.data), static_cast<int>(r.size), 0);
    for (const int s : system)
      if (id >= 0)
        nvgAddFallbackFontId(mVG, id, s);
  };
  const EmbeddedResource* fallback = FallbackFontResource();
  if (fallback && nvgFindFont(mVG, kFallbackFont) < 0)
    create(kFallbackFont, *fallback);
  for (const auto& f : GetFonts())
  {
    if (nvgFindFont(mVG, f.id.c_str()) >= 0)
      continue;
    const EmbeddedResource* r = FindEmbeddedResource(f.resource.c_str());
    // A missing resource still gets its id, with the fallback's bytes behind it.
    if (!r)
      r = fallback;
    if (r)
      create(f.id.c_str(), *r);
  }
}

// Negative when neither the font nor the fallback is registered; callers test for that before
// drawing or measuring. Needs a context.
int IGraphicsNanoVG::FontFor(const IText& text) const
{
  const int id = nvgFindFont(mVG, text.mFont.c_str());
  return id >= 0 ? id : nvgFindFont(mVG, kFallbackFont);
}

// Changes the context's current state, so callers put it between nvgSave and nvgRestore to keep
// the style from leaking into later drawing.
void IGraphicsNanoVG::SetTextStyle(const IText& text, const IBlend* blend) const
{
  nvgFontFaceId(mVG, FontFor(text));
  nvgFontSize(mVG, text.mSize);
  nvgFillColor(mVG, ToNVG(text.mFGColor, blend));
  int align = 0;
  switch (text.mAlign)
  {
  case EAlign::Near:
    align |= NVG_ALIGN_LEFT;
    break;
  case EAlign::Center:
    align |= NVG_ALIGN_CENTER;
    break;
  case EAlign::Far:
    align |= NVG_ALIGN_RIGHT;
    break;
  }
  switch (text.mVAlign)
  {
  case EVAlign::Top:
    align |= NVG_ALIGN_TOP;
    break;
  case EVAlign::Middle:
    align |= NVG_ALIGN_MIDDLE;
    break;
  case EVAlign::Bottom:
    align |= NVG_ALIGN_BOTTOM;
    break;
  }
  nvgTextAlign(mVG, align);
}

namespace {

// Gives the point that the alignment set in SetTextStyle refers to, so the two must agree: for
// bounds from L = 10 to R = 110, Near gives x = 10, Center 60 and Far 110.
void Anchor(const IText& text, const IRECT& r, float& x, float& y)
{
  x = text.mAlign == EAlign::Near ? r.L : text.mAlign == EAlign::Far ? r.R : r.MW();
  y = text.mVAlign == EVAlign::Top ? r.T : text.mVAlign == EVAlign::Bottom ? r.B : r.MH();
}

} // namespace

void IGraphicsNanoVG::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
  if (!mVG || !str || !*str || FontFor(text) < 0)
    return;
  float x = 0.f, y = 0.f;
  Anchor(text, bounds, x, y);
  nvgSave(mVG);
  SetTextStyle(text, blend);
  // The origin moves to the anchor before the rotation, so the text turns about its anchor and not
  // about the window's corner.
  nvgTranslate(mVG, x, y);
  if (text.mAngle != 0.f)
    nvgRotate(mVG, text.mAngle * std::numbers::pi_v<float> / 180.f);
  nvgText(mVG, 0.f, 0.f, str, nullptr);
  nvgRestore(mVG);
}

float IGraphicsNanoVG::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  if (!mVG || !str || FontFor(text) < 0)
  {
    // When nothing can be measured, bounds shrinks to an empty box at its top left, so the caller
    // is not left with the area it passed in.
    bounds = IRECT(bounds.L, bounds.T, bounds.L, bounds.T);
    return 0.f;
  }
  float x = 0.f, y = 0.f;
  Anchor(text, bounds, x, y);
  nvgSave(mVG);
  SetTextStyle(text, nullptr);
  float b[4] = {0.f, 0.f, 0.f, 0.f};
  // The height comes from the font's line metrics and not from the glyphs, so texts in one style
  // are equally high. The text's angle is not taken into account.
  nvgTextBounds(mVG, x, y, str, nullptr, b);
  nvgRestore(mVG);
  bounds = IRECT(b[0], b[1], b[2], b[3]);
  return bounds.W();
}

void IGraphicsNanoVG::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  if (!mVG || !svg.IsValid())
    return;
  nvgSave(mVG);
  nvgTranslate(mVG, bounds.L, bounds.T);
  // Each axis has its own factor, so the image is stretched to fill: 24 x 24 in bounds of 48 x 24
  // is doubled in width only.
  nvgScale(mVG, bounds.W() / svg.W(), bounds.H() / svg.H());
  for (const SVGShape& shape : svg.Shapes())
  {
    nvgBeginPath(mVG);
    for (const SVGSubpath& sub : shape.subpaths)
    {
      // Points lie flat as x, y pairs: six values give a start and two lines. A subpath needs at
      // least one pair, and an odd value at the end is ignored.
      nvgMoveTo(mVG, sub.xy[0], sub.xy[1]);
      for (size_t i = 2; i + 1 < sub.xy.size(); i += 2)
        nvgLineTo(mVG, sub.xy[i], sub.xy[i + 1]);
      nvgClosePath(mVG);
      // Without this NanoVG makes every outline solid and letter holes fill in.
      nvgPathWinding(mVG, sub.hole ? NVG_HOLE : NVG_SOLID);
    }
    // Filled once after all subpaths are added, since a hole only cuts into outlines of the same
    // path.
    nvgFillColor(mVG, ToNVG(shape.color, blend));
    nvgFill(mVG);
  }
  nvgRestore(mVG);
}

float IGraphicsNanoVG::MeasureTextAdvance(const IText& text, const char* str) const
{
  if (!mVG || !str || !*str || FontFor(text) < 0)
    return 0.f;
  nvgSave(mVG);
  SetTextStyle(text, nullptr);
  // The return value is the pen's advance and not the width of the box, so it tells where a
  // following character, or a caret, would go.
  const float advance = nvgTextBounds(mVG, 0.f, 0.f, str, nullptr, nullptr);
  nvgRestore(mVG);
  return advance;
}

// --- shapes ---

void IGraphicsNanoVG::FillRect(const IColor& color, const IRECT& r, const IBlend* blend)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  nvgRect(mVG, r.L, r.T, r.W(), r.H());
  nvgFillColor(mVG, ToNVG(color, blend));
  nvgFill(mVG);
}

// The stroke is centred on the edge, so half of the thickness falls outside r: 1 pixel on each
// side for a thickness of 2.
void IGraphicsNanoVG::DrawRect(const IColor& color, const IRECT& r, const IBlend* blend, float thickness)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  nvgRect(mVG, r.L, r.T, r.W(), r.H());
  nvgStrokeColor(mVG, ToNVG(color, blend));
  nvgStrokeWidth(mVG, thickness);
  nvgStroke(mVG);
}

void IGraphicsNanoVG::FillRoundRect(const IColor& color, const IRECT& r, float radius, const IBlend* blend)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  // NanoVG limits the corner radii to half the sides, so a large radius gives rounded ends and not
  // a broken outline.
  nvgRoundedRect(mVG, r.L, r.T, r.W(), r.H(), radius);
  nvgFillColor(mVG, ToNVG(color, blend));
  nvgFill(mVG);
}

void IGraphicsNanoVG::DrawRoundRect(const IColor& color, const IRECT& r, float radius, const IBlend* blend,
                                    float thickness)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  nvgRoundedRect(mVG, r.L, r.T, r.W(), r.H(), radius);
  nvgStrokeColor(mVG, ToNVG(color, blend));
  nvgStrokeWidth(mVG, thickness);
  nvgStroke(mVG);
}

// The corners may come in either order, because NanoVG turns each path to the winding it wants.
void IGraphicsNanoVG::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                                   const IBlend* blend)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  nvgMoveTo(mVG, x1, y1);
  nvgLineTo(mVG, x2, y2);
  nvgLineTo(mVG, x3, y3);
  nvgClosePath(mVG);
  nvgFillColor(mVG, ToNVG(color, blend));
  nvgFill(mVG);
}

void IGraphicsNanoVG::FillEllipse(const IColor& color, const IRECT& r, const IBlend* blend)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  nvgEllipse(mVG, r.MW(), r.MH(), 0.5f * r.W(), 0.5f * r.H());
  nvgFillColor(mVG, ToNVG(color, blend));
  nvgFill(mVG);
}

void IGraphicsNanoVG::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                               float thickness)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  nvgMoveTo(mVG, x1, y1);
  nvgLineTo(mVG, x2, y2);
  nvgLineCap(mVG, NVG_BUTT);
  nvgStrokeColor(mVG, ToNVG(color, blend));
  nvgStrokeWidth(mVG, thickness);
  nvgStroke(mVG);
}

void IGraphicsNanoVG::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend,
                              float thickness)
{
  if (!mVG)
    return;
  nvgBeginPath(mVG);
  // The arc runs clockwise from a1 to a2: -135 to 135 sweeps 270 degrees over the top, while 135
  // to -135 sweeps the remaining 90 through the bottom.
  nvgArc(mVG, cx, cy, r, Rad(a1), Rad(a2), NVG_CW);
  nvgLineCap(mVG, NVG_BUTT);
  nvgStrokeColor(mVG, ToNVG(color, blend));
  nvgStrokeWidth(mVG, thickness);
  nvgStroke(mVG);
}

// --- modal message box, drawn over the editor ---

IText IGraphicsNanoVG::ModalBodyStyle()
{
  // Shared by LayoutModal and DrawOverlays, so that the text wraps when drawn just as it did when
  // measured.
  return IText(13.f, IColor(220, 250, 250, 250), "Roboto-Regular", EAlign::Near, EVAlign::Top);
}

// Runs once as the box opens, after its text and type are set, and stores the rectangles that
// DrawOverlays draws and ModalClick tests. All are in design pixels.
void IGraphicsNanoVG::LayoutModal()
{
  const float w = std::min(420.f, static_cast<float>(Width()) - 20.f);
  // The box grows with its text (a long path wraps onto more lines), so the text
  // stays clear of the buttons: caption 42, text, 16 of space, button 26, 14 below.
  float textHeight = 0.f;
  if (mVG)
  {
    float tb[4] = {0.f, 0.f, 0.f, 0.f};
    nvgSave(mVG);
    SetTextStyle(ModalBodyStyle(), nullptr);
    // The wrap width leaves 16 on each side and must match the one in DrawOverlays.
    nvgTextBoxBounds(mVG, 0.f, 0.f, w - 32.f, mModal->text.c_str(), nullptr, tb);
    nvgRestore(mVG);
    textHeight = tb[3] - tb[1];
  }
  // A text 100 high gives 42 + 100 + 16 + 26 + 14 = 198; one 40 high gives 138, which is raised to
  // 170. The editor's height less 20 is the upper limit.
  const float h =
    std::min(std::max(170.f, 42.f + textHeight + 16.f + 26.f + 14.f), static_cast<float>(Height()) - 20.f);
  const IRECT all(0.f, 0.f, static_cast<float>(Width()), static_cast<float>(Height()));
  mModal->box = all.GetCentredInside(w, h);
  const IRECT& b = mModal->box;
  const float bw = 84.f, bh = 26.f, y0 = b.B - 14.f - bh;
  if (mModal->type == kMB_YESNO)
  {
    // With the box's right edge at 500, the second button spans 402 to 486 and the first 308 to
    // 392, leaving a gap of 10.
    mModal->second = IRECT(b.R - 14.f - bw, y0, b.R - 14.f, y0 + bh);
    mModal->first = mModal->second.GetTranslated(-(bw + 10.f), 0.f);
  }
  else
  {
    mModal->first = IRECT(b.R - 14.f - bw, y0, b.R - 14.f, y0 + bh);
    // An empty second rectangle marks a box with one button.
    mModal->second = IRECT();
  }
}

// A click beside the buttons sets no result, so the box stays open.
void IGraphicsNanoVG::ModalClick(float x, float y)
{
  if (mModal->first.Contains(x, y))
    mModal->result = mModal->type == kMB_YESNO ? kYES : kOK;
  else if (!mModal->second.Empty() && mModal->second.Contains(x, y))
    mModal->result = kNO;
}

// Blocks in its own event loop until a click or key sets the result. Returns kNoResult without a
// window, while another box is open, or when the loop ends unanswered.
EMsgBoxResult IGraphicsNanoVG::PlatformMessageBox(const char* text, const char* caption, EMsgBoxType type)
{
  if (!mWindow || mModal)
    return kNoResult;
  mModal = std::make_unique<ModalBox>();
  mModal->text = text;
  mModal->caption = caption;
  mModal->type = type;
  LayoutModal();
  SetAllControlsDirty(); // the box and its veil cover the whole window
  // The box has the keyboard while it waits (Escape, Enter), then the host again.
  const bool grabbed = !mWindow->HoldsKeyboard();
  // If the window had the keyboard already, it is neither taken here nor handed back at the end,
  // so whoever held it keeps it.
  if (grabbed)
    mWindow->GrabFocus();
  // The window is tested on each round because the events handled inside may close it.
  while (mModal->result == kNoResult && !mModal->cancelled && mWindow && mWindow->IsAlive())
  {
    mWindow->PostRedisplay();
    // Waits one frame at most: 1/60 s, about 17 ms, at 60 FPS.
    if (!mWindow->ModalStep(1.0 / FPS()))
      break;
  }
  if (grabbed && mWindow)
    mWindow->ReturnFocus();
  const EMsgBoxResult result = mModal->result;
  mModal.reset();
  SetAllControlsDirty();
  return result;
}

void IGraphicsNanoVG::CancelModal()
{
  // Only sets a flag: the loop in PlatformMessageBox still uses the box and frees it itself on the
  // way out.
  if (mModal)
    mModal->cancelled = true;
}

// Draws the open box from the stored layout, starting with a veil over the whole editor; without a
// box it does nothing.
void IGraphicsNanoVG::DrawOverlays()
{
  if (!mModal || !mVG)
    return;
  const IRECT all(0.f, 0.f, static_cast<float>(Width()), static_cast<float>(Height()));
  FillRect(IColor(150, 0, 0, 0), all);
  const IRECT& b = mModal->box;
  FillRoundRect(IColor(255, 36, 36, 36), b, 6.f);
  DrawRoundRect(IColor(90, 250, 250, 250), b, 6.f);
  IText caption(15.f, IColor(255, 250, 250, 250), "RobotoCondensed-Bold", EAlign::Near, EVAlign::Top);
  DrawText(caption, mModal->caption.c_str(), IRECT(b.L + 16.f, b.T + 14.f, b.R - 16.f, b.T + 34.f));
  nvgSave(mVG);
  SetTextStyle(ModalBodyStyle(), nullptr);
  // The offsets 16 and 42 and the width less 32 repeat LayoutModal's figures; change them together
  // or the text may run into the buttons.
  nvgTextBox(mVG, b.L + 16.f, b.T + 42.f, b.W() - 32.f, mModal->text.c_str(), nullptr);
  nvgRestore(mVG);
  IText label(13.f, IColor(255, 250, 250, 250), "Roboto-Regular");
  auto button = [&](const IRECT& r, const char* str) {
    FillRoundRect(IColor(255, 60, 60, 60), r, 4.f);
    DrawText(label, str, r);
  };
  // The first button is Yes and the second No, in step with the answers ModalClick gives for these
  // rectangles.
  if (mModal->type == kMB_YESNO)
  {
    button(mModal->first, "Yes");
    button(mModal->second, "No");
  }
  else
    button(mModal->first, "OK");
}

} // namespace iplug
