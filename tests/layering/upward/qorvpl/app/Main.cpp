// The program may not include the control's folder.
#include "vynplayerax/PlayerDlg.h"
// The shared front-end code and the engine: allowed.
#include "frontend/core/Exception.h"
#include "player/QorvObject.h"
