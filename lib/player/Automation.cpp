#include "player/Automation.h"

namespace qorv {

Automation::~Automation() {
    (void)m_player;
}

} // namespace qorv
