/*
 * Builds one shared mixer object on first use and hands it out.
 */
#include "sound/NoMixerApi.h"

namespace qorv {

NoMixerApi &NoMixerApi::Instance() {
    static NoMixerApi api;
    return api;
}

} // namespace qorv
