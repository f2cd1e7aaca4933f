#include "platform/ReleaseLater.h"

#include <exception>
#include <utility>

#include "platform/LaterWork.h"

namespace qorv {
namespace platform {

void ReleaseLater(std::shared_ptr<void> held) {
    if (held == nullptr)
        return;
    try {
        LaterWork::Later([last = std::move(held)]() mutable { last.reset(); });
    } catch (const std::exception &) {
        // No room for the work: the block went with it, now.
    }
}

} // namespace platform
} // namespace qorv
