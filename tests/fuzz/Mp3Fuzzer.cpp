// The MP3 checks and the decode on one file's bytes, as Sound::Open hands them over: besides
// crashes it stops on a decode that is not whole 16-bit sample frames of its channels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzEngineLog.h"
#include "FuzzSupport.h"
#include "sound/Acm.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // A private copy: the checks read it in place, and an exact-size copy makes ASan see overreads.
    std::vector<qorv::uCHAR8> bytes(data, data + size);
    qorv::Acm acm;
    if (acm.OpenMp3Data(bytes.empty() ? nullptr : bytes.data(),
                        static_cast<qorv::uINT32>(bytes.size()))) {
        const qorv::uINT32 pcmSize = acm.GetPcmDataSize();
        const unsigned channels = acm.GetPcmChannels();
        if (pcmSize == 0 || channels < 1 || channels > 2 || acm.GetPcmBits() != 16 ||
            pcmSize % (2 * channels) != 0 || acm.GetPcmFrequency() == 0)
            qorvfuzz::Fail("a decode that is not whole sample frames");
        std::vector<qorv::uCHAR8> pcm(pcmSize);
        if (!acm.ConvertToPcm(pcm.data()))
            qorvfuzz::Fail("an open stream refused its copy");
    }
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
