#pragma once
// The engine's one open of a file it reads: platform::ReadDescriptor, with the refusal told.
// A folder, a FIFO, a device or a socket where a file is expected, and a file this user may not
// read, are each told by one line naming the real cause, once for a script line and file,
// however many readers of the line try it; a missing file is left to the reader, whose own
// "not found" line says it.
#include <string>

#include "foundation/QorvTypes.h"
#include "platform/ReadOpen.h"

namespace qorv {

//! Opens the file at the system path `systemPath` for reading (platform::OpenForReading). A
//! refusal other than Missing and Address (an address whose download told why it gave no file)
//! writes one line (7.4 to 7.6) naming the reader `reader` and the file `name` (the system path
//! when null), unless the same line of the script told it of the same file already.
platform::ReadDescriptor OpenDataFile(const std::string &systemPath, const CHAR8 *reader,
                                      const CHAR8 *name = nullptr);

//! What OpenDataFile finds at the engine path `path` (narrow, read as the path layer reads
//! it), the file closed again: None for a regular file this user may read. Every other refusal
//! but Missing is told as OpenDataFile tells it, so that the caller tells Missing only, in its
//! own words. The reader's own open is checked again: what is put at the name since is refused
//! there.
platform::ReadRefusal DataFileRefusal(const CHAR8 *path, const CHAR8 *reader);

//! Tells a refusal as OpenDataFile does (nothing for None and Missing).
void TellReadRefusal(platform::ReadRefusal refusal, const CHAR8 *reader, const std::string &name);

} // namespace qorv
