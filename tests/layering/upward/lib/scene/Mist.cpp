// A relative include that climbs out of its folder is refused even where it reaches a layer
// below: the folder a source may climb to is its own.
#include "../script/Doit.h"
// An absolute path leaves every folder.
#include "/lib/player/QorvObject.h"
