/*
 * Subtracts neighbouring joint pivots to get a model's limb and trunk lengths, and stores them in
 * its parameter table. The lengths are overwritten on each call, while the values derived from
 * them are written only where the table has no entry, so one that is already there wins. The
 * lengths must come first because the derived values read them back.
 */
#include "character/BodyMeasures.h"

namespace qorv {

namespace {

// Factors of the defaults as the single-precision numbers they were written as.
const double kRaiseFactor = static_cast<double>(0.05f);
// Widening the float keeps its rounding, so this is not quite the double 0.95; a plain double
// could change the last bit stored.
const double kWaistFactor = static_cast<double>(0.95f);
const double kEyeFactor = static_cast<double>(0.66f);

} // namespace

void MeasureBody(ModelDescription &description) {
    std::map<CSTRING, JointData> &pivots = description.pivots;
    std::map<CSTRING, float> &parameters = description.parameters;
    // Sums and products in double, each stored value rounded once to float.
    const auto x = [&](const CHAR8 *word) { return static_cast<double>(pivots[word].mx); };
    const auto y = [&](const CHAR8 *word) { return static_cast<double>(pivots[word].my); };
    const auto store = [&](const CHAR8 *key, double value) {
        parameters[key] = static_cast<float>(value);
    };

    // The ankle's height alone is the foot length, which takes the floor to be at y = 0.
    store("length_foot", y("l_ankle"));
    store("length_thigh", x("l_hip") - x("hip"));
    store("length_legUpper", y("l_hip") - y("l_knee"));
    store("length_legLower", y("l_knee") - y("l_ankle"));
    store("length_hip", y("chest") - y("hip"));
    store("length_chest", y("l_collar") - y("chest"));
    store("length_shoulder", x("l_collar") - x("chest"));
    store("length_armUpper", y("l_shoulder") - y("l_elbow"));
    store("length_armLower", y("l_elbow") - y("l_wrist"));
    store("length_neck", y("head") - y("neck"));

    // The defaults read the measures just written.
    const double foot = parameters["length_foot"];
    const double upper = parameters["length_legUpper"];
    const double lower = parameters["length_legLower"];
    const double armUpper = parameters["length_armUpper"];
    // Uses find because operator[] would insert the key with 0, and it would then count as given.
    const auto missing = [&](const CHAR8 *key) { return parameters.find(key) == parameters.end(); };
    if (missing("root_level"))
        store("root_level", y("hip"));
    if (missing("initpose_hiplevel"))
        store("initpose_hiplevel", foot + (lower + upper));
    if (missing("sit_hiplevel"))
        store("sit_hiplevel", lower);
    if (missing("sit_hipposition"))
        store("sit_hipposition", -upper);
    if (missing("walk_stride"))
        store("walk_stride", (lower + upper) * 1.0);
    if (missing("walk_raise"))
        store("walk_raise", (lower + upper) * kRaiseFactor);
    // A foot of 0.1 and leg halves of 0.4 each give 0.1 + 0.8 * 0.95 = 0.86, a little under the
    // straight-leg 0.9 of initpose_hiplevel.
    if (missing("walk_waistlevel"))
        store("walk_waistlevel", foot + (lower + upper) * kWaistFactor);
    if (missing("talk_lipsync_jaw"))
        parameters["talk_lipsync_jaw"] = -0.05f;
    if (missing("talk_lipsync_skull_rotation"))
        parameters["talk_lipsync_skull_rotation"] = 15.0f;
    // A top at 1.8 over a head at 1.6 gives about 0.132; without the table entry the upper arm's
    // length is used.
    if (missing("ypos_eye")) {
        // The key tested is the translate table's "pivot_top"; the pivot "top" is read only then.
        if (description.translates.find("pivot_top") == description.translates.end())
            store("ypos_eye", armUpper);
        else
            store("ypos_eye", (y("top") - y("head")) * kEyeFactor);
    }
}

} // namespace qorv
