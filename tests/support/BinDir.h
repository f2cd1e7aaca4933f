#pragma once
#include <string>

namespace qorvtest {

//! The build tree's bin/ folder (where every program, library and data file lands), without a
//! trailing "/".
std::string BinDir();

//! The source tree's tests/ folder, for fixtures (read only).
std::string TestsDir();

//! The Python interpreter the build uses (Debian's, with the modules scripts/install-deps.sh
//! installs, when there is one), for the tests' helper scripts.
std::string Python();

} // namespace qorvtest
