#pragma once
// Two layers the check once let include each other: sound objects may not reach characters.
#include "character/Character.h"
