#pragma once
// The default templates and texts of the direction builders, typed by hand, registered into a
// conversion state as the description reader would leave them.
#include <string>

#include "entry/ConversionState.h"

namespace plovertest {

//! Registers the default template of every character-direction store, closeup and twoshot
//! under "$", with every switch text "random" (one template per store gives it every time).
void RegisterDirectionTemplates(plover::ConversionState &state);

//! Sets the default hide, super-off and lighting texts; longshot and trackshot stay empty.
void SetDefaultSceneTexts(plover::ConversionState &state);

//! The default closeup line for a target, speed and wait.
std::string CloseupLine(const std::string &target, const std::string &speed,
                        const std::string &wait);
//! The default twoshot line.
std::string TwoshotLine(const std::string &first, const std::string &second,
                        const std::string &speed, const std::string &wait);

} // namespace plovertest
