#pragma once
// A sound device over a pumped output, opened the way the player opens it, for the sound-object
// tests; and WAVE images built chunk by chunk.
#include <memory>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "sound/Sound.h"

namespace audiotest {

//! InitSound over a ManualOutput; EndSound, the master volume's start values and the time base
//! again at the end.
class SoundWorld {
public:
    SoundWorld();
    ~SoundWorld();
    SoundWorld(const SoundWorld &) = delete;
    SoundWorld &operator=(const SoundWorld &) = delete;

    std::unique_ptr<qorv::Sound> Make() const;
    //! One 60 Hz frame: Animation of the given sounds, Polling, then 735 output frames; the
    //! count of output frames whose left sample is not silent.
    int Frame(const std::vector<qorv::Sound *> &sounds);
    //! The left samples of the last frame.
    const std::vector<float> &Last() const { return last_; }
    qorv::platform::ManualOutput *Output() const { return seam_.Output(); }

    LogCapture log;

private:
    ManualDeviceSeam seam_;
    std::vector<float> last_;
};

//! `count` 16-bit mono samples of one value.
std::vector<unsigned char> Constant16(std::size_t count, int value);

//! A chunk for WaveImage.
struct Chunk {
    std::string tag;
    std::string body;
    bool pad = true;         //!< a pad byte after an odd body
    long long declared = -1; //!< the size written (-1: the body's)
};

//! "RIFF" size "WAVE" and the chunks; riffSize -1 writes the true size.
std::string WaveImage(const std::vector<Chunk> &chunks, long long riffSize = -1);
//! A 16-byte "fmt " body (format 1).
std::string FmtBody(unsigned channels, unsigned rate, unsigned bits, std::size_t extra = 0);

} // namespace audiotest
