#pragma once
// Camera shots and automatic camera switching: the camera tests of the scene-direction builder.
#include <string>

#include "directions/DirectionForms.h"

namespace plover {

class ConversionState;

//! What a scene test reads: the text behind its word (trimmed) and, for a fixed word, the
//! parameters of its parameter form.
struct SceneInput {
    std::wstring rest;
    DirectionParameters parameters;
};

// Guards on the size of the cast.
bool isCastOfOne(const ConversionState &state);
bool isCastOfTwo(const ConversionState &state);
bool isCastOfTwoOrMore(const ConversionState &state);

// Shots that name their characters read `rest`; the others read the parameters.
std::wstring buildUpshotOf(ConversionState &state, const SceneInput &input);
std::wstring buildUpshot(ConversionState &state, const SceneInput &input);
std::wstring buildTwoshotOf(ConversionState &state, const SceneInput &input);
std::wstring buildTwoshot(ConversionState &state, const SceneInput &input);
std::wstring buildTrackshotOn(ConversionState &state, const SceneInput &input);
std::wstring buildTrackshot(ConversionState &state, const SceneInput &input);
std::wstring buildLongshot(ConversionState &state, const SceneInput &input);
std::wstring buildAutoCameraSwitching(ConversionState &state, const SceneInput &input);
std::wstring buildManualCameraSwitching(ConversionState &state, const SceneInput &input);

} // namespace plover
