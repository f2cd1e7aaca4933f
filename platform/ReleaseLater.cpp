#include "platform/ReleaseLater.h"

#include <system_error>
#include <thread>
#include <utility>

namespace qorv {
namespace platform {

void ReleaseLater(std::shared_ptr<void> held) {
    if (held == nullptr)
        return;
    try {
        std::thread([](std::shared_ptr<void> last) { last.reset(); }, std::move(held)).detach();
    } catch (const std::system_error &) {
        held.reset(); // no thread to be had: now, then
    }
}

} // namespace platform
} // namespace qorv
