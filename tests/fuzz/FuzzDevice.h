#pragma once
// The Irrlicht device of the fuzz targets that need one: the NULL driver, quiet, made once for
// the whole run (making one per input would measure the device, not the reader).
#include <irrlicht.h>

namespace qorvfuzz {

//! The run's NULL-driver device; aborts when it cannot be made, since no input could be tried.
irr::IrrlichtDevice *NullDevice();

} // namespace qorvfuzz
