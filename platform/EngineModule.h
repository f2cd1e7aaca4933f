#pragma once
// Modules beside the engine, loaded on first use: the parts that stand on large libraries
// (FFmpeg, SDL2) live in shared modules of their own, so a start that never needs them never
// maps those libraries. Each module exports one function that returns its table.
#include <string>

namespace qorv {
namespace platform {

//! Loads `file` from `folder` (never closed: what the module made lives until the process ends)
//! and returns what its export `symbol` (a function taking nothing) returns. Null with the reason
//! in `error` when the file cannot be loaded, lacks the export or the export returns null;
//! `kind` names the module in that reason ("sound" gives "... is not a sound module of this
//! engine's version").
const void *LoadModuleFrom(const std::string &folder, const char *file, const char *symbol,
                           const char *kind, std::string &error);

//! The engine's folder, where its modules are looked up.
const std::string &EngineModuleFolder();

//! LoadModuleFrom the engine's folder.
const void *LoadEngineModule(const char *file, const char *symbol, const char *kind,
                             std::string &error);

//! The reason given for a module whose table has another version than the engine's.
std::string ModuleVersionError(const std::string &folder, const char *file, const char *kind);

//! The table of a module beside the engine, loaded at the first call and kept for the life of
//! the process; null with the reason in `error` when it cannot be loaded or its `version` is
//! not `version` (the same reason at every later call). One module per Table type.
template <class Table>
const Table *LoadModuleOnce(const char *file, const char *symbol, const char *kind,
                            unsigned version, std::string &error) {
    struct Loaded {
        const Table *table = nullptr;
        std::string error;
    };
    static const Loaded loaded = [&] {
        Loaded made;
        const auto *table =
            static_cast<const Table *>(LoadEngineModule(file, symbol, kind, made.error));
        if (table != nullptr && table->version != version)
            made.error = ModuleVersionError(EngineModuleFolder(), file, kind);
        else
            made.table = table;
        return made;
    }();
    if (loaded.table == nullptr)
        error = loaded.error;
    return loaded.table;
}

} // namespace platform
} // namespace qorv
