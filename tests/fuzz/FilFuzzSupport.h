#pragma once
// The converter plug-in's entry point as the engine calls it: a sizing call, then a filling
// call with a buffer of that size, the engine exception it may throw caught.
#include <cstdint>
#include <string>

namespace qorvfuzz {

//! Converts through fil_process; stops the run when the filling call disagrees with the
//! sizing call.
void ConvertThroughEntryPoint(const std::wstring &input, std::int32_t rangeStart,
                              std::int32_t rangeEnd, const std::wstring &staging);

//! The staging element of a description file of the source tree, tags included, as the
//! engine takes it out of the file.
std::wstring StagingOf(const std::string &relativeFil);

} // namespace qorvfuzz
