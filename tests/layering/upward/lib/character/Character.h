#pragma once
// A character header: the target of the sound header's upward include.
#include "sound/Sound.h"
