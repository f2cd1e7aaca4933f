#pragma once
// The X11 and GLX layer of the player's device: the engine's own X connection, the child window
// it renders into inside a host's window, a scoped trap for X errors, the screen's size and
// modes, and the GLX context that moves between the creating and the drawing thread.
// Xlib types stay inside the implementation: windows cross as integer ids.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

//! One mode the X server offers for the screen.
struct X11ScreenMode {
    int width = 0;
    int height = 0;
    int bits = 0; //!< bits per pixel
};

//! Size of the default screen of $DISPLAY; false and 0 x 0 without a display.
bool X11DefaultScreenSize(int &width, int &height);

//! Turns X protocol errors into results for as long as it lives: Xlib's default handler ends
//! the process, which must never happen for an error of the engine's own calls, and a host's
//! own handler must not receive them either. Traps nest on a thread; the errors met on the
//! thread of a trap (whichever connection) land in its innermost trap, the errors of other
//! threads go on to the handler that was in place before the first trap, which comes back when
//! the last trap of the process ends (unless the host set another meanwhile).
class X11ErrorTrap {
public:
    X11ErrorTrap();
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    //! Waits for the server to answer every request of `display` (an Xlib Display*, may be
    //! null), so errors arrive; true when none was trapped so far.
    bool Check(void *display);
    //! "X error <code> (request <major>.<minor>)" of the first trapped error; empty when none.
    std::string Describe() const;
    //! The errors trapped so far.
    int Count() const;

private:
    X11ErrorTrap *outer_;
    int errorCount_ = 0;
    int errorCode_ = 0;
    int requestCode_ = 0;
    int minorCode_ = 0;
    void *pointerQueryDisplay_ = nullptr;

    friend struct X11TrapAccess;
};

//! Holds the X server for one connection (an Xlib Display*; null holds nothing): no other
//! client's request runs until the hold ends, so what the server told on that connection stays
//! true meanwhile. Nothing may be asked on another connection while it lasts: that request would
//! wait for the hold's end.
class X11ServerHold {
public:
    explicit X11ServerHold(void *display);
    //! Lets the server go and sends that at once.
    ~X11ServerHold();
    X11ServerHold(const X11ServerHold &) = delete;
    X11ServerHold &operator=(const X11ServerHold &) = delete;
    //! Whether `window` exists, asked on the held connection (the error of a gone window is
    //! trapped); true when nothing is held.
    bool WindowExists(std::uintptr_t window);

private:
    void *display_;
};

//! Keeps the OpenGL drivers loaded now for the life of the process. The GL library unloads its
//! driver with the last connection that used it, and what the driver kept in its own globals is
//! lost with it; kept, it stays as it was while connections stayed open, and the next device
//! finds it loaded.
void X11KeepLoadedGlDrivers();

//! Closes an X connection (an Xlib Display*) that a library opened and left open, waiting for
//! its last answers; errors that arrive on it meanwhile are trapped. Null is ignored.
void X11CloseConnection(void *display);

//! The connection (an Xlib Display*) of a library that names none: `query` makes the library
//! ask for the pointer on a window that is gone, and the error that answers comes on its
//! connection. Null when no such error came.
void *X11ConnectionOfPointerQuery(const std::function<void()> &query);

//! What the renderer will ask of GLX, so the child gets the visual of its framebuffer config.
struct X11GlxRequest {
    int depthBits = 16;
    bool stencil = true;
    bool doublebuffer = true;
    bool alpha = false;
};

//! The engine's own X connection and the child window inside a host's window.
class X11ChildWindow {
public:
    X11ChildWindow();
    //! Close().
    ~X11ChildWindow();
    X11ChildWindow(const X11ChildWindow &) = delete;
    X11ChildWindow &operator=(const X11ChildWindow &) = delete;

    //! Opens the connection to $DISPLAY (once). False with `error` set without a server.
    bool Open(std::string &error);
    bool IsOpen() const { return display_ != nullptr; }

    //! Size of the default screen of the open connection; false when closed.
    bool ScreenSize(int &width, int &height) const;
    //! The screen size at each depth that has a visual, with its bits per pixel; empty when
    //! closed.
    std::vector<X11ScreenMode> ScreenModes() const;

    //! Makes a mapped child of `parent` at (x, y) of width x height, selecting only its own
    //! structure's events (no input), and waits until the server has it. With `glx` the visual is
    //! the one of the first framebuffer config that the request yields (the default visual when the
    //! server has no GLX; `note` says so); without it the screen's default visual. False with
    //! `error` set (the parent is 0 or gone, the server refused); no window then.
    bool Create(std::uintptr_t parent, int x, int y, unsigned width, unsigned height,
                const X11GlxRequest *glx, std::string &error, std::string &note);
    //! The child's id; 0 when there is none.
    std::uintptr_t Window() const { return window_; }
    //! True while the child exists on the server (its parent may have been destroyed, and
    //! the child with it); false without a child.
    bool WindowExists();
    //! True once the server has told that the child was destroyed (with its parent, say):
    //! reads the events already come, asks nothing. False without a child.
    bool DestroyNoticed();
    //! Destroys the child (errors such as a parent destroyed first are trapped and ignored).
    void DestroyWindow();
    //! DestroyWindow, then closes the connection.
    void Close();

private:
    void *display_ = nullptr;     //!< Display*
    std::uintptr_t window_ = 0;   //!< Window
    std::uintptr_t colormap_ = 0; //!< Colormap made for a non-default visual
    bool destroyed_ = false;      //!< the child's DestroyNotify has come
};

//! A GLX context with the drawables the renderer made current with it.
class X11GlContext {
public:
    //! Records what is current on the calling thread; false (nothing recorded) when no
    //! context is.
    bool RecordCurrent();
    bool IsRecorded() const { return context_ != nullptr; }
    //! True when the recorded context is current on the calling thread.
    bool IsCurrentHere() const;
    //! Makes the recorded context current on the calling thread; false when there is none or
    //! GLX refuses.
    bool Take();
    //! Makes nothing current on the calling thread when the recorded context is current here.
    bool Release();
    //! Forgets the record (the renderer destroys the context itself).
    void Forget();

private:
    void *display_ = nullptr; //!< Display*
    void *context_ = nullptr; //!< GLXContext
    std::uintptr_t draw_ = 0;
    std::uintptr_t read_ = 0;
};

} // namespace platform
} // namespace qorv
