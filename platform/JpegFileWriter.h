#pragma once
// A picture written as a JPEG file through a descriptor the caller opened: the picture library
// compresses into memory with an error handler that returns here, and the bytes go to the
// descriptor with every write checked, so a full disk or a library fault is a failure told to
// the caller, never the end of the process.
#include <cstdint>
#include <string>

namespace qorv {
namespace platform {

//! Writes `rgb` (`width` x `height` pixels, rows top down, 3 bytes a pixel: red, green, blue)
//! as a baseline JPEG of `quality` (1 to 100; 0 takes 75) to `fd`, then closes `fd`. False
//! with the reason (the system's text for a refused write or close, the library's for a fault).
bool WriteJpegAndClose(int fd, const std::uint8_t *rgb, int width, int height, int quality,
                       std::string &error);

} // namespace platform
} // namespace qorv
