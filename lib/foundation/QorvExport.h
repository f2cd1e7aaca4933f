#pragma once
// The export marks are the host API's: they live at lib's top, installed with the player's header.
#include "QorvApiExport.h"
