#pragma once
// The largest file each reader takes. A reader looks at the size before it reads a byte of the
// body, so that a file far past anything a show plays (a 2 GiB recording, a disk image named
// .wav) is refused at once instead of being read into memory first.
#include <cstdint>
#include <string>

#include "foundation/QorvTypes.h"

namespace qorv {

//! The kinds of file the readers take, each with its own cap.
//! (Pictures and meshes have caps of their own in their loaders; fonts, movies and archives
//! are read a part at a time, never whole.)
enum E_READ_KIND : int {
    E_READ_KIND_SOUND = 0,  //!< WAVE and MP3 files, held whole
    E_READ_KIND_MOTION = 1, //!< BVH motion files
    E_READ_KIND_SCRIPT = 2, //!< scripts, read whole
    E_READ_KIND_MODEL = 3,  //!< character (.bm) and model (.bmo) files, read whole as lines
};

//! The cap of `kind` in bytes.
std::uint64_t ReadCapBytes(E_READ_KIND kind);

//! True when the file at the system path `systemPath` is within the cap of `kind`, or its size
//! cannot be read (the reader's open then tells). Otherwise one WARNING line (7.3) naming the
//! reader `reader` and the file `name`, and false.
bool WithinReadCap(const std::string &systemPath, E_READ_KIND kind, const CHAR8 *reader,
                   const CHAR8 *name);
//! The same for a narrow engine path.
bool WithinReadCap(const CHAR8 *path, E_READ_KIND kind, const CHAR8 *reader);
//! The same for `size` bytes (an archive's member, say) named `name`.
bool WithinReadCap(std::uint64_t size, E_READ_KIND kind, const CHAR8 *reader, const CHAR8 *name);

} // namespace qorv
