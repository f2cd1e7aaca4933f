/*
 * Opens an X connection, puts a child window into a given parent window, and moves a recorded GLX
 * context on and off threads. Xlib queues requests and delivers their errors later, so the window
 * work runs under an X11ErrorTrap whose Check makes a round trip before it judges. The handler,
 * the trap count and the previous handler belong to the process and share one mutex, while the
 * innermost trap is kept per thread. Create opens the connection when needed, DestroyWindow leaves
 * it open for another Create, and Close ends both.
 */
#include "platform/X11Window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#ifndef GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB
#define GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB 0x20B2
#endif

namespace qorv {
namespace platform {

namespace {

// Xlib has one error handler for the whole process, and calls it on the thread whose call met
// the error. Ours is in place while any trap lives; an error of a thread with no trap of its
// own (the host's) goes on to the handler that was there before, so neither the host's handler
// nor Xlib's default one (which ends the process) sees the engine's errors, and the host still
// sees its own.
std::mutex &TrapMutex() {
    // Made at first use, so a trap built during another file's static initialisation finds it
    // ready.
    static std::mutex mutex;
    return mutex;
}
// Traps alive on all threads together. This and g_previous are guarded by TrapMutex, and
// g_previous has a meaning only while the count is above 0.
int g_trapCount = 0;
XErrorHandler g_previous = nullptr;
// Head of this thread's chain of nested traps, linked through outer_. Only its own thread touches
// it, so it needs no lock.
thread_local X11ErrorTrap *t_innermost = nullptr;

Display *AsDisplay(void *display) {
    return static_cast<Display *>(display);
}

} // namespace

// Xlib takes a plain function pointer with no user data, so the handler finds its trap through
// t_innermost.
struct X11TrapAccess {
    static int Handler(Display *display, XErrorEvent *event) {
        X11ErrorTrap *trap = t_innermost;
        if (trap == nullptr) {
            XErrorHandler previous = nullptr;
            {
                std::lock_guard<std::mutex> lock(TrapMutex());
                previous = g_previous;
            }
            // Called with the mutex released: the host's handler may build a trap itself, and the
            // mutex is not recursive. The comparison with Handler prevents an endless recursion.
            return previous != nullptr && previous != &Handler ? previous(display, event) : 0;
        }
        std::lock_guard<std::mutex> lock(TrapMutex());
        ++trap->errorCount_;
        // The first error is kept, since later ones often follow from it: when XCreateWindow
        // fails, the XMapWindow after it gets a BadWindow that says nothing of the cause.
        if (trap->errorCode_ == 0) {
            trap->errorCode_ = event->error_code;
            trap->requestCode_ = event->request_code;
            trap->minorCode_ = event->minor_code;
        }
        // Noted apart from the first error, so an earlier error of another request does not hide
        // the answer to the query.
        if (event->error_code == BadWindow && event->request_code == X_QueryPointer) {
            trap->pointerQueryDisplay_ = display;
        }
        return 0;
    }
    //! The connection that answered a pointer query with BadWindow while the trap lived.
    static void *PointerQueryDisplay(const X11ErrorTrap &trap) {
        std::lock_guard<std::mutex> lock(TrapMutex());
        return trap.pointerQueryDisplay_;
    }
};

// Uses a short-lived connection that the destructor closes on return. On failure both sizes stay
// 0.
bool X11DefaultScreenSize(int &width, int &height) {
    width = 0;
    height = 0;
    X11ChildWindow connection;
    std::string error;
    return connection.Open(error) && connection.ScreenSize(width, height);
}

// Traps nest per thread and must end in the reverse order, on the thread that made them. The first
// one in the process installs the handler.
X11ErrorTrap::X11ErrorTrap() : outer_(t_innermost) {
    t_innermost = this;
    std::lock_guard<std::mutex> lock(TrapMutex());
    if (g_trapCount++ == 0) {
        g_previous = XSetErrorHandler(&X11TrapAccess::Handler);
    }
}

// Makes no round trip: an error still on its way arrives after the trap is gone, so call Check
// with the display first where that matters.
X11ErrorTrap::~X11ErrorTrap() {
    t_innermost = outer_;
    std::lock_guard<std::mutex> lock(TrapMutex());
    if (--g_trapCount == 0) {
        // Xlib tells which handler is in force only when another is set, so the old one goes back
        // first and the answer is looked at afterwards.
        const XErrorHandler current = XSetErrorHandler(g_previous);
        if (current != &X11TrapAccess::Handler) {
            // The host set a handler of its own meanwhile: that one stays.
            XSetErrorHandler(current);
        }
        g_previous = nullptr;
    }
}

// Judges the whole life of the trap, not the time since the last Check. With a null display it
// looks only at errors that have already arrived.
bool X11ErrorTrap::Check(void *display) {
    if (display != nullptr) {
        // Must come before the lock: the sync runs Handler on this thread, and Handler takes the
        // same mutex.
        XSync(AsDisplay(display), False);
    }
    std::lock_guard<std::mutex> lock(TrapMutex());
    return errorCode_ == 0;
}

int X11ErrorTrap::Count() const {
    std::lock_guard<std::mutex> lock(TrapMutex());
    return errorCount_;
}

std::string X11ErrorTrap::Describe() const {
    std::lock_guard<std::mutex> lock(TrapMutex());
    if (errorCode_ == 0) {
        return std::string();
    }
    // A BadWindow (3) from a pointer query (38) reads "X error 3 (request 38.0)".
    return "X error " + std::to_string(errorCode_) + " (request " + std::to_string(requestCode_) +
           "." + std::to_string(minorCode_) + ")";
}

namespace {

//! The paths of the loaded OpenGL drivers (".../dri/*_dri.so").
std::vector<std::string> LoadedGlDrivers() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            const char *name = info->dlpi_name;
            const std::size_t length = name != nullptr ? std::strlen(name) : 0;
            // "_dri.so" is 7 characters long; the length test keeps name + length - 7 inside the
            // string.
            if (length > 7 && std::strstr(name, "/dri/") != nullptr &&
                std::strcmp(name + length - 7, "_dri.so") == 0) {
                // Copied into a string, so the list does not depend on the loader's data after the
                // walk.
                static_cast<std::vector<std::string> *>(data)->push_back(name);
            }
            return 0;
        },
        &drivers);
    return drivers;
}

} // namespace

void X11KeepLoadedGlDrivers() {
    for (const std::string &driver : LoadedGlDrivers()) {
        // RTLD_NOLOAD finds the library only if it is still loaded, and RTLD_NODELETE then marks
        // it to stay mapped whatever dlclose calls follow. The mark outlasts the references, so
        // the handle is not needed.
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

void X11CloseConnection(void *display) {
    if (display == nullptr) {
        return;
    }
    X11ErrorTrap trap;
    // XCloseDisplay syncs before it closes, so errors of requests still queued arrive while the
    // trap lives.
    XCloseDisplay(AsDisplay(display));
}

// Null when no pointer query met BadWindow. There is no sync here, so the query must run on this
// thread and wait for its own answer, as XQueryPointer does.
void *X11ConnectionOfPointerQuery(const std::function<void()> &query) {
    X11ErrorTrap trap;
    query();
    // Only the answer to that query: an error of another request, or one the connection had
    // still to deliver from before, must not name it.
    return X11TrapAccess::PointerQueryDisplay(trap);
}

X11ChildWindow::X11ChildWindow() = default;

X11ChildWindow::~X11ChildWindow() {
    Close();
}

bool X11ChildWindow::Open(std::string &error) {
    if (display_ != nullptr) {
        return true;
    }
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        error = "cannot open the X display";
        return false;
    }
    return true;
}

bool X11ChildWindow::ScreenSize(int &width, int &height) const {
    if (display_ == nullptr) {
        return false;
    }
    Display *display = AsDisplay(display_);
    // Read from what Xlib holds in memory about the screen, without a round trip.
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    return true;
}

// Gives one entry for each distinct visual depth that has a pixmap format, all at the current
// screen size. Depths 24, 24 and 32, each stored in 32 bits per pixel, give two entries that both
// say 32.
std::vector<X11ScreenMode> X11ChildWindow::ScreenModes() const {
    std::vector<X11ScreenMode> modes;
    if (display_ == nullptr) {
        return modes;
    }
    Display *display = AsDisplay(display_);
    const int screen = DefaultScreen(display);
    XVisualInfo pattern{};
    pattern.screen = screen;
    int count = 0;
    XVisualInfo *visuals = XGetVisualInfo(display, VisualScreenMask, &pattern, &count);
    std::set<int> depths;
    for (int i = 0; i < count; ++i) {
        depths.insert(visuals[i].depth);
    }
    if (visuals != nullptr) {
        XFree(visuals);
    }
    int formatCount = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &formatCount);
    for (int depth : depths) {
        for (int i = 0; i < formatCount; ++i) {
            if (formats[i].depth == depth) {
                modes.push_back({DisplayWidth(display, screen), DisplayHeight(display, screen),
                                 formats[i].bits_per_pixel});
            }
        }
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return modes;
}

namespace {

// The framebuffer configs the renderer asks GLX for, in its order of attempts: as requested,
// with the stencil flag flipped, then without double buffering or stencil. The first config
// of the first list that is not empty is the one the renderer takes.
XVisualInfo *ChooseGlxVisual(Display *display, int screen, const X11GlxRequest &request) {
    int major = 0;
    int minor = 0;
    // The second call overwrites the extension's event numbers with the version. glXChooseFBConfig
    // needs GLX 1.3.
    if (!glXQueryExtension(display, &major, &minor) || !glXQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 3)) {
        return nullptr;
    }
    int attributes[] = {GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,
                        GLX_RED_SIZE,
                        4,
                        GLX_GREEN_SIZE,
                        4,
                        GLX_BLUE_SIZE,
                        4,
                        GLX_ALPHA_SIZE,
                        request.alpha ? 1 : 0,
                        GLX_DEPTH_SIZE,
                        request.depthBits,
                        GLX_DOUBLEBUFFER,
                        request.doublebuffer ? True : False,
                        GLX_STENCIL_SIZE,
                        request.stencil ? 1 : 0,
                        GLX_SAMPLE_BUFFERS,
                        0,
                        GLX_SAMPLES,
                        0,
                        GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB,
                        False,
                        GLX_STEREO,
                        False,
                        None};
    // Indexes of values in the list above, where names sit at even places: GLX_DOUBLEBUFFER is at
    // 12 and GLX_STENCIL_SIZE at 14. A pair added before them shifts both.
    const int kDoublebuffer = 13;
    const int kStencil = 15;
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (configs == nullptr) {
        attributes[kStencil] = request.stencil ? 0 : 1;
        configs = glXChooseFBConfig(display, screen, attributes, &count);
    }
    if (configs == nullptr && request.doublebuffer) {
        attributes[kDoublebuffer] = static_cast<int>(GLX_DONT_CARE);
        attributes[kStencil] = 0;
        configs = glXChooseFBConfig(display, screen, attributes, &count);
    }
    if (configs == nullptr) {
        return nullptr;
    }
    XVisualInfo *visual = count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
    // Frees the array alone. The visual is an allocation of its own, which the caller gives to
    // XFree.
    XFree(configs);
    return visual;
}

} // namespace

// A missing GLX config is no failure: it fills note and the window is still made. On a failure
// after Open the connection stays open, so Create can be tried again.
bool X11ChildWindow::Create(std::uintptr_t parent, int x, int y, unsigned width, unsigned height,
                            const X11GlxRequest *glx, std::string &error, std::string &note) {
    if (window_ != 0) {
        error = "a child window exists already";
        return false;
    }
    if (parent == 0) {
        error = "no parent window";
        return false;
    }
    if (!Open(error)) {
        return false;
    }
    Display *display = AsDisplay(display_);
    const int screen = DefaultScreen(display);
    X11ErrorTrap trap;

    Visual *visual = DefaultVisual(display, screen);
    int depth = DefaultDepth(display, screen);
    XVisualInfo *glxVisual = nullptr;
    if (glx != nullptr) {
        glxVisual = ChooseGlxVisual(display, screen, *glx);
        if (glxVisual == nullptr) {
            note = "no GLX framebuffer config; the child has the default visual";
        } else if (glxVisual->visual != visual) {
            visual = glxVisual->visual;
            depth = glxVisual->depth;
        }
    }
    XSetWindowAttributes attributes{};
    // The border pixel is set because the default copies the parent's border, which is a BadMatch
    // when the depths differ.
    unsigned long mask = CWBorderPixel | CWEventMask;
    attributes.border_pixel = 0;
    // Its own destruction comes as an event, so that each frame can look for it without a
    // round trip; nothing else reads this connection's events.
    attributes.event_mask = StructureNotifyMask;
    // A child whose visual differs from its parent's cannot inherit the parent's colormap
    // (BadMatch): toolkits give their windows a visual of their own choice, not the default.
    XWindowAttributes parentAttributes{};
    const bool parentKnown =
        XGetWindowAttributes(display, static_cast<::Window>(parent), &parentAttributes) != 0;
    // A visual other than the default gets a colormap of its own, kept in colormap_ for
    // DestroyWindow to free. The screen's default colormap below is shared, so it is not stored
    // there. With neither, the child inherits its parent's.
    if (visual != DefaultVisual(display, screen)) {
        colormap_ = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
        attributes.colormap = colormap_;
        mask |= CWColormap;
    } else if (parentKnown && parentAttributes.visual != visual) {
        attributes.colormap = DefaultColormap(display, screen);
        mask |= CWColormap;
    }
    window_ = XCreateWindow(display, static_cast<::Window>(parent), x, y, width, height, 0, depth,
                            InputOutput, visual, mask, &attributes);
    if (glxVisual != nullptr) {
        XFree(glxVisual);
    }
    if (window_ != 0) {
        XMapWindow(display, window_);
    }
    // XCreateWindow hands out an id without waiting for the server, so a non-zero window_ proves
    // nothing until Check has made its round trip.
    if (!trap.Check(display_) || window_ == 0) {
        error = "cannot make the child window: " + trap.Describe();
        DestroyWindow();
        return false;
    }
    return true;
}

// While the server is grabbed it serves this connection alone, so a window found by WindowExists
// cannot vanish before the hold ends. A round trip on another connection would wait until then.
X11ServerHold::X11ServerHold(void *display) : display_(display) {
    if (display_ != nullptr) {
        XGrabServer(AsDisplay(display_));
    }
}

X11ServerHold::~X11ServerHold() {
    if (display_ != nullptr) {
        XUngrabServer(AsDisplay(display_));
        // Without the flush the ungrab could sit in the output buffer and leave other clients
        // frozen.
        XFlush(AsDisplay(display_));
    }
}

bool X11ServerHold::WindowExists(std::uintptr_t window) {
    if (display_ == nullptr) {
        // Without a connection nothing can be learned, so the window is not reported as gone;
        // X11ChildWindow::WindowExists answers false in that case.
        return true;
    }
    X11ErrorTrap trap;
    XWindowAttributes attributes{};
    const bool answered =
        XGetWindowAttributes(AsDisplay(display_), static_cast<::Window>(window), &attributes) != 0;
    return trap.Check(display_) && answered;
}

// Costs a round trip to the server; DestroyNoticed is the cheaper test, from events that have
// already arrived.
bool X11ChildWindow::WindowExists() {
    if (display_ == nullptr || window_ == 0) {
        return false;
    }
    X11ErrorTrap trap;
    XWindowAttributes attributes{};
    const bool answered =
        XGetWindowAttributes(AsDisplay(display_), static_cast<::Window>(window_), &attributes) != 0;
    return trap.Check(display_) && answered;
}

bool X11ChildWindow::DestroyNoticed() {
    if (display_ == nullptr || window_ == 0) {
        return false;
    }
    // The other structure events (a move, a resize) are read and dropped: they would only
    // pile up.
    XEvent event;
    while (XCheckWindowEvent(AsDisplay(display_), static_cast<::Window>(window_),
                             StructureNotifyMask, &event)) {
        // Kept once set, because the event leaves the queue when read; DestroyWindow resets it.
        destroyed_ = destroyed_ || event.type == DestroyNotify;
    }
    return destroyed_;
}

// The window may already have gone with its parent; the BadWindow that follows ends in the trap,
// and the final Check brings it in before the trap does.
void X11ChildWindow::DestroyWindow() {
    if (display_ == nullptr) {
        return;
    }
    X11ErrorTrap trap;
    Display *display = AsDisplay(display_);
    if (window_ != 0) {
        XDestroyWindow(display, window_);
        window_ = 0;
    }
    destroyed_ = false;
    if (colormap_ != 0) {
        XFreeColormap(display, colormap_);
        colormap_ = 0;
    }
    trap.Check(display_);
}

void X11ChildWindow::Close() {
    // Goes first, since it needs the connection. A second Close finds display_ null and does
    // nothing.
    DestroyWindow();
    if (display_ != nullptr) {
        X11ErrorTrap trap;
        XCloseDisplay(AsDisplay(display_));
        display_ = nullptr;
    }
}

// Must run on the thread where the context is current, because GLX keeps that per thread. It
// stores handles without owning them; with no current context an older record is dropped.
bool X11GlContext::RecordCurrent() {
    GLXContext context = glXGetCurrentContext();
    if (context == nullptr) {
        Forget();
        return false;
    }
    display_ = glXGetCurrentDisplay();
    context_ = context;
    draw_ = glXGetCurrentDrawable();
    read_ = glXGetCurrentReadDrawable();
    return true;
}

bool X11GlContext::IsCurrentHere() const {
    return context_ != nullptr && glXGetCurrentContext() == static_cast<GLXContext>(context_);
}

bool X11GlContext::Take() {
    if (context_ == nullptr) {
        return false;
    }
    if (IsCurrentHere()) {
        return true;
    }
    // GLX answers BadAccess while another thread holds the context.
    X11ErrorTrap trap;
    // Drawing and reading surfaces are restored as recorded. Success needs both the return value
    // and a trap without errors.
    const bool made = glXMakeContextCurrent(AsDisplay(display_), draw_, read_,
                                            static_cast<GLXContext>(context_)) == True;
    return trap.Check(display_) && made;
}

// Leaves a different current context alone. The record stays, so a later Take, on this thread or
// another, can bring the context back.
bool X11GlContext::Release() {
    if (!IsCurrentHere()) {
        return false;
    }
    return glXMakeContextCurrent(AsDisplay(display_), None, None, nullptr) == True;
}

// Clears the record only; a context that is current stays current.
void X11GlContext::Forget() {
    display_ = nullptr;
    context_ = nullptr;
    draw_ = 0;
    read_ = 0;
}

} // namespace platform
} // namespace qorv
