#pragma once
// What the character file readers of every version share: the numbers after a line's first
// word, read as a "%f" or "%d" scan reads them in the C locale, and the rows, words and mesh
// lists that both versions write alike.
#include <cstdint>
#include <map>

#include "character/JointData.h"
#include "character/ModelDescription.h"
#include "foundation/QorvTypes.h"

namespace qorv {

//! Up to `count` floats after the line's first word. The scan stops at the first number that
//! is missing or malformed, which keeps the value the caller put there. False when it stopped
//! at a number no float holds (too large, infinite, not a number): the line is damaged.
bool ScanFloats(const CSTRING &line, float *values, int count);
//! The same for ints: an optional sign and decimal digits, clamped to the int range.
void ScanInts(const CSTRING &line, std::int32_t *values, int count);
//! A joint record whose move triple is the three floats after the first word (0 for missing);
//! false (and `joint` unchanged) for a number no float holds.
bool PositionJoint(const CSTRING &line, JointData &joint);
//! The number a parameter value gives (0 for no number); false for one no float holds.
bool ParameterNumber(const CSTRING &value, float &number);

//! The six numbers of an "expression_" line by column name, -1 for each one not given.
std::map<CSTRING, std::int32_t> ExpressionRow(const CSTRING &line);
//! The gesture bits of a "gesture_type" value: words joined by "+"; unknown words add nothing.
std::uint8_t GestureBits(const CSTRING &value);
//! Adds a mesh file of `part`: the first in meshFiles, two or more in meshFileLists in order.
void AddMeshFile(ModelDescription &description, const CSTRING &part, const CSTRING &path);

} // namespace qorv
