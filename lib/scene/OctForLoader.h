#pragma once
// What Irrlicht's OCT loader takes on trust: the file has no signature and no checks of its own.
// It reads its lists by the header's counts, a face's corners by their first index and number,
// and puts each texture and lightmap at the index the record gives; a face's texture and
// lightmap numbers pick its mesh buffer. Any of these outside its list is read or written there.
#include <string>

namespace qorv {

//! Whether `bytes`, read by the OCT loader (its name ends in ".oct"), hold every record the
//! header counts (vertices, faces, textures, lightmaps, lights); every face of three corners or
//! more within the vertices; every face's texture and lightmap number a buffer the loader makes
//! (-1 for none, or any from 0 on); each texture and lightmap index once within its list; and each
//! texture name ended within its record.
bool OctSound(const std::string &bytes);

} // namespace qorv
