// A scene source that reaches up to the player, in the spelling the test passes as
// UPWARD_HEADER: the scene layer's include path has neither a player folder nor the source
// root, so this must not compile.
#include UPWARD_HEADER
#include "scene/QorvObject.h"
