#pragma once
// The frame a player just presented, as an engine image. Burning's renderer keeps its frame in
// memory (createScreenShot); OpenGL under Mesa on Xvfb reads black from the front buffer and has
// an undefined back buffer after the swap, so its window is read back from the X server.
#include <irrlicht.h>

namespace scenetest {

//! A new image of the presented frame (the caller drops it); null when nothing can be read.
irr::video::IImage *GrabFrame(irr::video::IVideoDriver *driver);

//! The grab written as a PNG file; false when either step fails.
bool WriteFrame(irr::video::IVideoDriver *driver, const char *path);

} // namespace scenetest
