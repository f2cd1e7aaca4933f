#pragma once
// The units a script's numbers may carry: for each parameter that takes one, the units its table
// in docs/commands.md names. A unit written anywhere else is told, and the number counts as it
// stands.
#include <cstddef>
#include <cstdint>

#include "foundation/QorvTypes.h"

namespace qorv {

//! Units as bits: a parameter takes a set of them.
enum E_COMMAND_UNIT : std::uint32_t {
    E_COMMAND_UNIT_PERCENT = 1,  //!< "N%"
    E_COMMAND_UNIT_PIXEL = 2,    //!< "Npix"
    E_COMMAND_UNIT_SECOND = 4,   //!< "Ns"
    E_COMMAND_UNIT_FRAME = 8,    //!< "Nf"
    E_COMMAND_UNIT_DECIBEL = 16, //!< "NdB"
};

//! One parameter that takes units besides a plain number.
struct CommandUnit {
    const CHAR8 *object;  //!< object word ("direct" for the direct commands)
    const CHAR8 *command; //!< command word
    const CHAR8 *key;     //!< parameter
    std::uint32_t units;  //!< E_COMMAND_UNIT bits
};

class CommandUnits {
public:
    //! The units `key` of `object`:`command` takes besides a plain number; 0 for none.
    static std::uint32_t Taken(const CHAR8 *object, const CHAR8 *command, const CHAR8 *key);
    //! The unit a value of E_LETTER_TYPE `type` carries; 0 for a plain number and for values
    //! that are no number.
    static std::uint32_t Of(std::int32_t type);
    //! The units as the log names them ("%, Npix").
    static CSTRING Names(std::uint32_t units);
    //! Every row, for the tests that read the guide.
    static const CommandUnit *Rows(std::size_t &count);
};

} // namespace qorv
