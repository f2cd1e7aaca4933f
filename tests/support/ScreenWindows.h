#pragma once
// The windows of a private X server, read straight from it: a wait that polls for a window costs
// a few requests, not a tool's start.

#include <string>
#include <vector>

// Xlib's own type, declared here so that this header brings none of Xlib's macros (None, Bool).
struct _XDisplay;

namespace qorvtest {

//! The viewable windows of the whole tree (each before its children, the children bottom of the
//! stack first), as decimal ids; of the process `pid` only (its _NET_WM_PID) when `pid` > 0, and
//! titled `title` exactly (_NET_WM_NAME or WM_NAME) when it is not null. Windows that go during
//! the walk are left out.
std::vector<std::string> ViewableWindows(_XDisplay *display, long pid = 0,
                                         const std::string *title = nullptr);

//! The windows titled `title` exactly, mapped or not, under `top` (the whole tree when 0), in the
//! same order.
std::vector<std::string> TitledWindows(_XDisplay *display, const std::string &title,
                                       unsigned long top = 0);

//! Readies a server shared by the cases of a suite for the next case: waits up to `waitMs` for
//! the windows of the clients before it to go (the server drops a client's windows when it reads
//! the client's end), then gives the focus and the pointer the places a fresh server gives them
//! (the focus following the pointer, the pointer at the screen's centre). False when a viewable
//! window is still there.
bool ReadyForNextCase(_XDisplay *display, int waitMs = 30000);

//! The names of the window types a window declares (_NET_WM_WINDOW_TYPE), empty for none or a
//! window gone.
std::vector<std::string> WindowTypes(_XDisplay *display, const std::string &window);

} // namespace qorvtest
