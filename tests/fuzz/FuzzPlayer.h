#pragma once
// The player of the fuzz targets that play whole scripts: 160x120 on the NULL driver with no
// display, or on Burning's software renderer on a private Xvfb, with the test voice and a sound
// output that nothing hears, on a clock the target steps.
#include <cstdint>
#include <string>

namespace qorv {
class QorvPlayer;
}

namespace qorvfuzz {

//! Makes the private folder's "player" folder the player's own (its configuration, with the
//! log off, and its log live there), sets `clock` as the engine's clock and starts the player;
//! aborts when it cannot. Returns the player; `folder` is set to its folder (no trailing "/").
//! With `draws` the player draws with Burning's renderer on an Xvfb of the process's own.
qorv::QorvPlayer *StartFuzzPlayer(std::uint64_t (*clock)(), std::string &folder,
                                  bool draws = false);

//! Writes the text over the file; aborts when it cannot.
void WriteText(const std::string &path, const std::string &text);

} // namespace qorvfuzz
