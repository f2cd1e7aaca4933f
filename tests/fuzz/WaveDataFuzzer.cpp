// The sound objects' WAVE image parser on one image: besides crashes it stops when the PCM it
// reports lies outside the bytes it was given.
#include <cstddef>
#include <cstdint>

#include "FuzzEngineLog.h"
#include "FuzzSupport.h"
#include "sound/WaveData.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const qorv::uCHAR8 *pcm = nullptr;
    qorv::uINT32 pcmSize = 0, freq = 0, bits = 0, channels = 0;
    qorv::WaveData::Report report;
    if (qorv::WaveData::Read(data, size, pcm, pcmSize, freq, bits, channels, &report) &&
        pcm != nullptr) {
        if (pcm < data || pcm > data + size ||
            pcmSize > static_cast<std::size_t>(data + size - pcm))
            qorvfuzz::Fail("the PCM lies outside the image");
        // Touch every byte, so that the sanitizer sees a bad range.
        unsigned sum = 0;
        for (qorv::uINT32 i = 0; i < pcmSize; ++i)
            sum += pcm[i];
        if (sum == 0xFFFFFFFFu)
            qorvfuzz::Fail("unreachable");
    }
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
