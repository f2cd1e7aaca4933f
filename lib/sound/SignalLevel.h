#pragma once
// The raw signal level just before a play position, as lip sync reads it.
#include "sound/SoundTypes.h"

namespace qorv {

//! Mean absolute change of the samples over the 50 byte offsets before `position` (walked down
//! to 0 and back up when fewer precede it), halved for stereo; 16-bit pairs read high byte first.
//! Steps that would read past `size` are skipped; 0 without any step, or for a format other
//! than 8/16-bit with 1-2 channels.
sLONG32 ComputeSignalLevel(const uCHAR8 *data, uINT32 size, uINT32 channels, uINT32 bits,
                           uLONG32 position);

} // namespace qorv
