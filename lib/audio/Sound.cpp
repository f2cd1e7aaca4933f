#include "audio/Sound.h"

namespace qorv {

bool Sound::InitSound() {
    return true;
}

bool Sound::EndSound() {
    return true;
}

} // namespace qorv
