#pragma once
// The WAVE image parser of the sound objects: finds "fmt " and "data" in an image held in
// memory, never reading past the bytes given.
#include <cstdint>
#include <string>

#include "foundation/QorvTypes.h"

namespace qorv {

class WaveData {
public:
    //! What Read found besides the outputs.
    struct Report {
        bool shortened = false; //!< a "data" body claimed more bytes than the image holds
        std::string reason;     //!< why Read refused the image, or how it was shortened
    };

    //! Parses `length` bytes at `image`. False for a header other than "RIFF"/"WAVE" or a
    //! "fmt " body under 16 bytes. Channels, rate and bits are written as each "fmt " is met;
    //! pcm and pcmSize point into the image at the last "data" body, clamped to the bytes
    //! present. A walk without "fmt " or "data" leaves those outputs as they were and is true.
    static bool Read(const uCHAR8 *image, std::uint64_t length, const uCHAR8 *&pcm, uINT32 &pcmSize,
                     uINT32 &freq, uINT32 &bits, uINT32 &channels, Report *report = nullptr);
};

} // namespace qorv
