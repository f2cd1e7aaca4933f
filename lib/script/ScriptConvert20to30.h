#pragma once
// Converter of pre-3.0 scripts into version 3.0 text, for the script's author to correct.
// STUB: the old vocabulary and its rewrite rules are not built yet. Building and freeing the
// tables do nothing, and convert() returns the new header line followed by the text unchanged.
#include "foundation/QorvTypes.h"

namespace qorv {

class ScriptConvert20to30 {
public:
    ScriptConvert20to30() = delete;

    //! Empties the old tables and forgets the converted text (stub: nothing to empty).
    static void initialize();
    //! Builds the old tables; always 0 (stub: builds nothing).
    static unsigned int readspec();
    //! Frees the old tables and the converted text (stub: frees nothing).
    static void finalize();
    //! Converts a narrow script text; the result stays valid until the next convert() and is
    //! never null (stub: the header line and the text unchanged).
    static const CHAR8 *convert(const CHAR8 *text);
};

} // namespace qorv
