#pragma once
// The shared front-end code may include neither front end.
#include "qorvpl/app/Main.h"
#include "scene/Camera.h"
