#pragma once
// A player header: the target of the upward include beside it.
#include "scene/Camera.h"
