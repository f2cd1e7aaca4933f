#pragma once
// An upward include the layering check must report.
#include "player/QorvObject.h"
