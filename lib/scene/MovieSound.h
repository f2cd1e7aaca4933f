#pragma once
// What a movie asks of its sound track: a PCM block to open, and play, jumps, pause, resume and
// stop. The sound layer makes the real one from a sound object; tests put a recording one in its
// place.
#include <functional>
#include <memory>

#include "foundation/QorvTypes.h"
#include "platform/audio/AudioTypes.h"

namespace qorv {

struct QorvObjectArgument;

class MovieSound {
public:
    virtual ~MovieSound() = default;

    virtual bool Open(uCHAR8 *pcm, uINT32 size, uINT32 rate, uINT32 bits, uINT32 channels) = 0;
    //! The same for a block the track may take over (a long track is not copied in the frame
    //! that opens it); `pcm` may be left empty. By default Open with a copy.
    virtual bool Open(platform::PcmBytes &&pcm, uINT32 rate, uINT32 bits, uINT32 channels) {
        return pcm.size() <= 0xFFFFFFFFu &&
               Open(pcm.data(), static_cast<uINT32>(pcm.size()), rate, bits, channels);
    }
    virtual bool Play(FLOAT32 from, FLOAT32 to, uINT32 repeat, bool skipscript) = 0;
    virtual bool Goto(FLOAT32 seconds) = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool Stop() = 0;

    //! What the test factory makes, else the track maker's track for the movie's argument;
    //! null (a silent movie) without either.
    static std::unique_ptr<MovieSound> Make(const QorvObjectArgument &argument);

    using TrackMaker = std::unique_ptr<MovieSound> (*)(const QorvObjectArgument &argument);
    //! Set at the player's start-up by the layer that holds sound objects, which sits above the
    //! scene.
    static void SetTrackMaker(TrackMaker maker);

    using Factory = std::function<std::unique_ptr<MovieSound>()>;
    //! Test seam: movies made later get their sound from `factory` (empty: a real sound).
    static void SetFactoryForTesting(Factory factory);
};

} // namespace qorv
