#pragma once
// The built-in switch modes, templates and texts that fill whatever the staging description
// left unset.
#include <string>

namespace plover {

class ConversionState;

//! Runs once after the walk of the staging description. Each target gets its built-in value
//! only when the description left it unset; store tests that find "$" templates draw one
//! random number, as any random pick does.
void registerBuiltInDefaults(ConversionState &state);

//! While one lives, registerBuiltInDefaults does nothing on this thread: tests of the
//! description walk see only what the description itself filled.
class BuiltInDefaultsOff {
public:
    BuiltInDefaultsOff();
    ~BuiltInDefaultsOff();
    BuiltInDefaultsOff(const BuiltInDefaultsOff &) = delete;
    BuiltInDefaultsOff &operator=(const BuiltInDefaultsOff &) = delete;

private:
    bool previous_;
};

//! The talk template of every character without one of its own.
extern const wchar_t *const kSharedTalkTemplate;

//! The built-in texts of several lines (and the one-line super template); each line ends with
//! "\n".
std::wstring makeDefaultSetting();
std::wstring makeDefaultTitle();
std::wstring makeDefaultLeftSuper();
std::wstring makeDefaultRightSuper();
std::wstring makeDefaultSuper();
std::wstring makeDefaultSubimage();
std::wstring makeDefaultBgimage();
std::wstring makeDefaultRightimage();
std::wstring makeDefaultLeftimage();
std::wstring makeDaylightPreset();
std::wstring makeNightPreset();
std::wstring makeCandlelightPreset();
std::wstring makeLightoffPreset();

} // namespace plover
