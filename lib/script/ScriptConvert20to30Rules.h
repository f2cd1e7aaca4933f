#pragma once
// Rewrite rules of the pre-3.0 converter: one parsed old statement in, its version 3.0 form
// out. Internal to lib/script.
#include <cstdint>

#include "foundation/QorvTypes.h"
#include "script/Doit.h"

namespace qorv {
namespace convert20 {

//! One parameter slot of an old statement.
struct OldParameter {
    const CHAR8 *key = nullptr; //!< points into the old tables
    CSTRING value;              //!< text of a string slot, quotes kept; empty for number slots
    FLOAT32 number = 0.0f;      //!< number of a number slot
    std::int32_t type = 0;      //!< value type of the template default
    std::uint32_t state = E_PARAMETER_STATE_DEFAULT;
};

//! One old statement parsed against the old tables.
struct OldStatement {
    const CHAR8 *object = nullptr;
    const CHAR8 *command = nullptr;
    uINT32 wait = 0;
    int count = 0; //!< slots in use
    OldParameter parameters[DOIT_PARAMETER_COUNT];

    //! The slot of `key`; null when the command has none.
    const OldParameter *Find(const CHAR8 *key) const;
};

//! A prop attached with switch "on", waiting for the position of the same prop.
struct PendingAttachment {
    bool pending = false;
    CSTRING name;
    CSTRING target;
    CSTRING joint;
};

//! The new statement (without line end; empty for commands with no counterpart). `extra`
//! receives a line, with its line end, that goes before the statement, or stays empty.
//! `lineAsRead` is used by rows that keep the old line.
CSTRING RewriteStatement(const OldStatement &statement, const CSTRING &lineAsRead,
                         PendingAttachment &attachment, CSTRING &extra);

//! A number as "%3.2f" gives it, whatever the process locale.
CSTRING FormatNumber(double value);

//! The decimal number at the start of a text (optional sign, digits, one point, exponent),
//! read the same in every locale; 0.0 when the text starts with no number.
double ReadDecimalPrefix(const CHAR8 *text);

} // namespace convert20
} // namespace qorv
