#pragma once
#include <string>

namespace scenetest {

//! build/test-shots/<executable>/<suite>.<test>/ for the running test (made when missing).
std::string ShotFolder();

} // namespace scenetest
