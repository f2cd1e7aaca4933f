#pragma once
// Percent-encoded text ("a%20b") back to its bytes, for file URLs and the page script's fields.
#include <string>

#include "platform/HexDigit.h"

namespace qorv {
namespace platform {

//! `text` with every "%" and two hexadecimal digits (either case) replaced by that byte; a "%"
//! without two digits after it stays as it is. The bytes are not checked as UTF-8.
std::string PercentDecoded(const std::string &text);

} // namespace platform
} // namespace qorv
