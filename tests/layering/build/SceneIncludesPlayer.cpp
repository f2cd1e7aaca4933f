// A scene source that reaches up to the player: the scene layer's include tree has no player
// folder, so this must not compile.
#include "player/DisplayMode.h"
#include "scene/QorvObject.h"
