#pragma once
// The canonical text of a loaded model, shared by qorv_modeldump and the model tests.
#include <ostream>

namespace qorv {
class Model;
}

namespace qorvtest {

//! Writes the model's state, one fact a line, tables in key order. The first line names the
//! file; mesh paths are given after the character file's folder, so that a model read from an
//! archive dumps like the same files on disk apart from that line. Boxes are the meshes' own
//! vertex extents, as the engine holds them now.
void DumpModel(qorv::Model &model, int openResult, std::ostream &out);

} // namespace qorvtest
