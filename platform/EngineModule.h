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

//! LoadModuleFrom the engine's folder.
const void *LoadEngineModule(const char *file, const char *symbol, const char *kind,
                             std::string &error);

//! The reason given for a module whose table has another version than the engine's.
std::string ModuleVersionError(const std::string &folder, const char *file, const char *kind);

} // namespace platform
} // namespace qorv
