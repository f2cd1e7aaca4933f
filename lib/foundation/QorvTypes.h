#pragma once
// The engine's basic types are the host API's: they live at lib's top, installed with the player's
// header.
#include "QorvApiTypes.h"
