#pragma once
// Number names, result codes and the wave-format record of the sound subsystem.
#include <cstdint>

#include "foundation/QorvTypes.h"

namespace qorv {

typedef std::int32_t sINT32;
typedef std::int32_t sLONG32;

//! A result code: 0 success, negative failure.
typedef std::int32_t HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

//! A wave format as stored in a "fmt " chunk; cbSize extra bytes follow it in memory for
//! formats other than PCM.
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

} // namespace qorv
