#pragma once
// Fixtures of the body-part tests: part meshes made by boxsmith and archives made by zip.
#include <string>
#include <vector>

namespace qorvtest {

//! Runs boxsmith in `folder` on one cube line ("sx sy sz x y z rx ry rz scale colour"), writing
//! `name`.obj and `name`.mtl there; returns the OBJ's path. Fails the test when boxsmith fails.
std::string BoxsmithPart(const std::string &folder, const std::string &name,
                         const std::string &cubeLine);

//! Runs zip in `folder` to pack `members` (paths relative to `folder`) into `archive`.
void ZipFiles(const std::string &folder, const std::string &archive,
              const std::vector<std::string> &members);

} // namespace qorvtest
