// An upward include that climbs out of the scene folder to reach the player.
#include "../player/QorvObject.h"
