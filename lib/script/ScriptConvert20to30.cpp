// STUB of the pre-3.0 converter: it only puts the converted-version header line in front of
// the text, so the parser's side of the conversion (the side file and its messages) works.
#include "script/ScriptConvert20to30.h"

#include <string>

namespace qorv {

namespace {
CSTRING g_convertedText;
} // namespace

void ScriptConvert20to30::initialize() {}

unsigned int ScriptConvert20to30::readspec() {
    return 0;
}

void ScriptConvert20to30::finalize() {}

const CHAR8 *ScriptConvert20to30::convert(const CHAR8 *text) {
    g_convertedText = "//! QORV Version 3.0  (converted to 3.0 but it needs to be corrected!)\n";
    if (text)
        g_convertedText += text;
    return g_convertedText.c_str();
}

} // namespace qorv
