// A plug-in built like the converter plug-in: hidden visibility, its own copy of the engine
// exception, C entry points only.
#include "foundation/QorvException.h"

namespace {

void ThrowInside() {
    throw qorv::QorvException("plugin_inner.cpp", 11, "plug-in says %d", 42);
}

void Wrapped() {
    QORV_TRY ThrowInside();
    QORV_CATCH("TestPlugin::Wrapped()")
}
const int kHandlerLine = __LINE__ - 2;

} // namespace

//! Tells the real plug-in from a decoy of the same name.
extern "C" __attribute__((visibility("default"))) int qorv_test_plugin_id() {
    return QORV_TEST_PLUGIN_ID;
}

//! Throws an engine exception through one wrapped function.
extern "C" __attribute__((visibility("default"))) void qorv_test_plugin_throw() {
    Wrapped();
}

//! Where the wrapped function's handlers sit, for the host's check of the trail.
extern "C" __attribute__((visibility("default"))) int qorv_test_plugin_handler_line() {
    return kHandlerLine;
}
extern "C" __attribute__((visibility("default"))) const char *qorv_test_plugin_handler_file() {
    return __FILE__;
}
