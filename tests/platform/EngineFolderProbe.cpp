// A module that holds its own copy of the platform layer, as the engine library does: asked for
// the engine's folder, it answers with the folder it was loaded from.
#include "platform/ProgramFolder.h"

extern "C" __attribute__((visibility("default"))) const char *qorv_probe_engine_folder() {
    return qorv::platform::ProgramFolder::EngineFolder().c_str();
}
