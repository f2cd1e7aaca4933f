#pragma once
// The built-in switch modes, templates and texts that fill whatever the staging description
// left unset.
namespace plover {

class ConversionState;

//! Runs once after the walk of the staging description.
void registerBuiltInDefaults(ConversionState &state);

} // namespace plover
