#pragma once
// The control may not include the program's folder.
#include "qorvpl/app/Main.h"
#include "frontend/core/Exception.h"
