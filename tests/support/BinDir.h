#pragma once
#include <string>

namespace qorvtest {

//! The build tree's bin/ folder (where every program, library and data file lands), without a
//! trailing "/".
std::string BinDir();

//! The source tree's tests/ folder, for fixtures (read only).
std::string TestsDir();

} // namespace qorvtest
