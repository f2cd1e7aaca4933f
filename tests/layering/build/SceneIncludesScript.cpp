// A scene source that includes its own folder and the layers below it: this compiles.
#include "UnZip.h"
#include "foundation/QorvTypes.h"
#include "scene/Camera.h"
#include "script/Doit.h"
