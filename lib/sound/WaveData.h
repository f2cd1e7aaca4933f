#pragma once
// The WAVE image parser of the sound objects: finds "fmt " and "data" in an image held in
// memory, never reading past the bytes given.
#include <cstdint>
#include <string>

#include "foundation/QorvTypes.h"
#include "platform/audio/G711.h"
#include "sound/RiffChunkWalker.h"

namespace qorv {

class WaveData {
public:
    //! What Read found besides the outputs.
    struct Report {
        bool shortened = false; //!< a "data" body claimed more bytes than the image holds
        std::string reason;     //!< why Read refused the image, or how it was shortened
    };

    //! Parses `length` bytes at `image`. False, with the reason in the report and the outputs
    //! as they were, for a header other than "RIFF"/"WAVE", no "fmt " or no "data" chunk, a
    //! "fmt " body under 16 bytes or claiming more bytes than follow, one whose format tag is
    //! none of PCM, mu-law and A-law (an extensible one's subformat counts; the tag is named),
    //! mu-law or A-law samples of other than 8 bits, or one that names 0 channels, 0 Hz or 0
    //! bits, more than 768000 Hz, or a sample size that is no whole number of bytes. Else
    //! channels, rate and bits are the last "fmt "'s as played (16 bits for companded samples,
    //! `coding` saying how the stored ones stand for them; without `coding` such an image is
    //! refused, as its samples are not the PCM `pcm` points at); pcm and pcmSize point into the
    //! image at the last "data" body, clamped to the bytes present.
    static bool Read(const uCHAR8 *image, std::uint64_t length, const uCHAR8 *&pcm, uINT32 &pcmSize,
                     uINT32 &freq, uINT32 &bits, uINT32 &channels, Report *report = nullptr,
                     platform::G711::Coding *coding = nullptr);

    //! Where a WAVE's samples lie and what they are.
    struct Layout {
        std::uint64_t dataOffset = 0;            //!< of the last "data" body
        uINT32 dataSize = 0;                     //!< its bytes present, up to what it declares
        uINT32 freq = 0, bits = 0, channels = 0; //!< as played
        //! How the stored samples stand for the played ones (a companded byte for 16 bits).
        platform::G711::Coding coding = platform::G711::Coding::kLinear;
    };
    //! Read's walk over a source of `length` bytes read through `read` (a file, read a chunk
    //! header at a time): the same refusals, and `layout` untouched on one.
    static bool Locate(const RiffChunkWalker::ReadFunction &read, std::uint64_t length,
                       Layout &layout, Report *report = nullptr);
};

} // namespace qorv
