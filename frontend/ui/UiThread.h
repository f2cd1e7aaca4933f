#pragma once
// Calls into the toolkit from any thread: GTK may only be used on the thread that runs the
// application, so a call from another thread is queued there and waited for.
#include <functional>

namespace qorvpl {

//! Runs `call` on the UI thread and returns once it has run: at once on the UI thread, else
//! through the application's event queue (the caller must hold no lock the UI thread may wait
//! for). False, with nothing run, when there is no application to run it.
bool RunOnUiThread(const std::function<void()> &call);

} // namespace qorvpl
