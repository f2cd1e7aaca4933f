#include "directions/SceneDirectionBuilder.h"

#include "entry/ConversionState.h"

namespace plover {

void resetSceneFlags(ConversionState &state) {
    state.scene = SceneSwitches();
}

// Stub until scene directions are built: no direction is a scene direction.
std::wstring SceneDirectionBuilder(ConversionState &, std::wstring) {
    return std::wstring();
}

} // namespace plover
