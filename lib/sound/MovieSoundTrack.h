#pragma once
// A movie's sound track as a sound object of its own: what the player hands the scene's movies.
#include <memory>

#include "scene/MovieSound.h"

namespace qorv {

//! A track on a new sound object made with the movie's argument.
std::unique_ptr<MovieSound> MakeMovieSoundTrack(const QorvObjectArgument &argument);

} // namespace qorv
