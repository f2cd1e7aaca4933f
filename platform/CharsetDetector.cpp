#include "platform/CharsetDetector.h"

#include <memory>

#include <uchardet/uchardet.h>

namespace qorv {
namespace platform {

bool CharsetDetector::Detect(const char *data, std::size_t size, std::string &name) {
    name.clear();
    const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                   &uchardet_delete);
    if (!detector)
        return false;
    // A failed feed leaves the detector undecided: no verdict, as for text it cannot place.
    if (size > 0 && uchardet_handle_data(detector.get(), data, size) != 0)
        return true;
    uchardet_data_end(detector.get());
    const char *charset = uchardet_get_charset(detector.get());
    if (charset != nullptr)
        name = charset;
    return true;
}

} // namespace platform
} // namespace qorv
