#pragma once
// Writes a capture as an ASF file: stream 0 WMA v2 audio from PCM, stream 1 WMV2 video from
// JPEG frames scaled to the chosen size. Times come in 100 ns units. The encoding lives in the
// media module, loaded when the first CaptureEncoder is made; without it Open fails with the
// reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qorv {
namespace platform {

class CaptureEncoderImpl;

struct CaptureEncoderSettings {
    std::string path;   //!< UTF-8 output path
    int width = 320;    //!< even
    int height = 240;   //!< even
    int frameRate = 30; //!< frames a second the rate control aims at
    std::int64_t videoBitRate = 300000;
    bool withAudio = true;
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16; //!< of the PCM handed to WriteAudio: 8 (unsigned) or 16
    std::int64_t audioBitRate = 96000;
    std::string videoEncoder = "wmv2";
    std::string audioEncoder = "wmav2";
};

class CaptureEncoder {
public:
    CaptureEncoder();
    //! Closes without a trailer when Finish was not reached.
    ~CaptureEncoder();
    CaptureEncoder(const CaptureEncoder &) = delete;
    CaptureEncoder &operator=(const CaptureEncoder &) = delete;

    //! Finds the encoders, creates the file and writes its header. False with a line naming the
    //! failed step and the library's text in `error`.
    bool Open(const CaptureEncoderSettings &settings, std::string &error);
    //! Interleaved PCM of the settings' format starting at `time100ns`; later calls continue it.
    bool WriteAudio(const std::uint8_t *pcm, std::size_t bytes, std::int64_t time100ns,
                    std::string &error);
    //! Decodes a JPEG file, scales it and encodes it at `time100ns`. A frame whose time does not
    //! pass the previous one, or whose picture cannot be read (the reason in `error`), is
    //! skipped: true with `skipped` set.
    bool WriteVideoJpeg(const std::string &jpegPath, std::int64_t time100ns, bool &skipped,
                        std::string &error);
    //! Drains both encoders, writes the trailer and closes the file.
    bool Finish(std::string &error);
    //! Closes the file without a trailer.
    void Abort();

    //! Test seam: the video encoder's name for the next Open ("nosuch" finds none).
    static void SetVideoEncoderForTesting(const std::string &name);

private:
    std::unique_ptr<CaptureEncoderImpl> m_impl; //!< null when the media module is missing
    std::string m_loadError;
};

} // namespace platform
} // namespace qorv
