#pragma once
// An upward include spelled from the source root: as upward as "player/…".
#include "lib/player/QorvObject.h"
// A relative include that stays in its own folder: allowed.
#include "sub/../Camera.h"
