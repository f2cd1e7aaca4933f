// One picture decoder on arbitrary bytes (QORV_FUZZ_PICTURE names it): besides crashes, it
// stops on a decoded picture past the size limits or whose pixels do not match its size.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/PictureDecoder.h"

#ifndef QORV_FUZZ_PICTURE
#error "QORV_FUZZ_PICTURE must name a decoder (DecodePng, DecodeJpeg, ...)"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    qorv::platform::Picture picture;
    const std::string why = qorv::platform::QORV_FUZZ_PICTURE(data, size, picture);
    if (why.empty()) {
        if (!qorv::platform::IsAcceptablePictureSize(picture.width, picture.height) ||
            picture.width == 0 || picture.height == 0)
            qorvfuzz::Fail("a picture past the limits was decoded");
        if (picture.argb.size() != static_cast<std::size_t>(picture.width) * picture.height)
            qorvfuzz::Fail("pixels and size differ");
    } else if (!picture.argb.empty() || picture.width != 0) {
        qorvfuzz::Fail("a refused picture left pixels", why);
    }
    return 0;
}
