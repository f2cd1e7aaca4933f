#pragma once
// Command tables built from command templates: a flat table of commands and the same
// commands grouped by object word. The parser and the pre-3.0 converter use the same layout.
// Each command's parameters are one array of its own length, ended by an entry with null keys,
// that the flat table and the object table share: the tables stay small instead of reserving
// SPEC_PARAMETER_COUNT entries for every command slot.
#include <cstdint>

#include "foundation/QorvTypes.h"

namespace qorv {

constexpr int SPEC_COMMAND_COUNT = 300;        //!< commands a table holds
constexpr int SPEC_OBJECT_COUNT = 20;          //!< objects a table holds
constexpr int SPEC_OBJECT_COMMAND_COUNT = 100; //!< commands one object holds
constexpr int SPEC_PARAMETER_COUNT = 50;       //!< parameters one command holds
constexpr int SPEC_TEMPLATE_LENGTH = 4096;     //!< characters of a template that are read

//! One parameter of a command: key, default text and the default's value type.
struct ParameterSpec {
    CHAR8 *keyC = nullptr;
    WCS16 *keyW = nullptr;
    CHAR8 *defaultC = nullptr; //!< may be empty
    WCS16 *defaultW = nullptr;
    std::int32_t type = 0; //!< E_LETTER_TYPE of the narrow default; empty counts as string
    FLOAT32 number = 0.0f; //!< the default's value for every type but string (the parser's)
};

//! The parameter list of a command that has none, and of every free entry.
inline constexpr ParameterSpec kNoParameters{};

struct CommandWords;

//! One command of the flat table; it owns its texts. A free entry has a null object word.
struct CommandSpec {
    CHAR8 *objectC = nullptr;
    WCS16 *objectW = nullptr;
    CHAR8 *commandC = nullptr;
    WCS16 *commandW = nullptr;
    uINT32 neverWaits = 0;
    //! Template order, ended by an entry with null keys (at most SPEC_PARAMETER_COUNT before it).
    const ParameterSpec *parameters = &kNoParameters;
    //! What the command's parsed lines point at; kept with the texts. Null in a free entry.
    const CommandWords *words = nullptr;
};

//! One command entry of an object; its texts and parameters are shared with the flat table.
struct ObjectCommandSpec {
    CHAR8 *commandC = nullptr; //!< null in a free entry
    WCS16 *commandW = nullptr;
    uINT32 neverWaits = 0;
    const ParameterSpec *parameters = &kNoParameters;
    const CommandWords *words = nullptr; //!< shared with the flat table
};

//! The commands of one object word, in template order. A free entry has a null object word.
struct ObjectSpec {
    CHAR8 *objectC = nullptr;
    WCS16 *objectW = nullptr;
    ObjectCommandSpec commands[SPEC_OBJECT_COMMAND_COUNT];
};

} // namespace qorv
