/*
 * Reads the pieces that character file lines are made of: number lists after a key word, joint
 * positions, expression rows, gesture words and mesh file names. ScanFloats and ScanInts do the
 * parsing, and PositionJoint and ExpressionRow build records from what they fill in. Values not
 * given keep their preset, so each caller sets its defaults before it scans.
 */
#include "character/ModelScan.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "foundation/FiniteNumbers.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"

namespace qorv {

namespace {

// Made on the first call and kept for good, so that "0.5" parses alike whatever decimal sign the
// user's locale has.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Past the blanks and the first word of `text` (the key of a number line).
const CHAR8 *AfterFirstWord(const CHAR8 *text) {
    while (*text && IsBlank(*text))
        ++text;
    while (*text && !IsBlank(*text))
        ++text;
    return text;
}

struct GestureWord {
    const CHAR8 *word;
    E_MODEL_GESTURE bit;
};

const GestureWord kGestures[] = {
    {"swing", E_MODEL_GESTURE_SWING},       {"twist", E_MODEL_GESTURE_TWIST},
    {"pitch", E_MODEL_GESTURE_PITCH},       {"hand", E_MODEL_GESTURE_HAND},
    {"stress", E_MODEL_GESTURE_STRESS},     {"arm", E_MODEL_GESTURE_HAND},
    {"tiltleft", E_MODEL_GESTURE_TILTLEFT}, {"tiltright", E_MODEL_GESTURE_TILTRIGHT},
};

// Names of the six numbers of an "expression_" line, in line order.
const CHAR8 *const kExpressionColumns[] = {"mouth_close", "mouth_open", "eye_close",
                                           "eye_open",    "eyebrow",    "ear"};

} // namespace

bool ScanFloats(const CSTRING &line, float *values, int count) {
    const CHAR8 *at = AfterFirstWord(line.c_str());
    for (int i = 0; i < count; ++i) {
        while (*at && IsBlank(*at))
            ++at;
        CHAR8 *end = nullptr;
        // When nothing converts, strtod_l leaves `end` at `at`. That counts as the end of the
        // list, not as damage, so the values from here on stay as preset.
        const double value = strtod_l(at, &end, CLocale());
        if (end == at)
            return true;
        if (!ToFiniteFloat(value, values[i]))
            return false;
        at = end;
    }
    return true;
}

void ScanInts(const CSTRING &line, std::int32_t *values, int count) {
    const CHAR8 *at = AfterFirstWord(line.c_str());
    for (int i = 0; i < count; ++i) {
        while (*at && IsBlank(*at))
            ++at;
        // The digit test comes first because strtoll gives 0 for a word without digits, which
        // would overwrite the preset. "key 3 x 5" sets the first value to 3 and leaves the others.
        const CHAR8 *digits = at;
        if (*digits == '+' || *digits == '-')
            ++digits;
        if (*digits < '0' || *digits > '9')
            return;
        CHAR8 *end = nullptr;
        long long value = strtoll(at, &end, 10);
        // strtoll itself stops at the limits of long long, so a number of any length ends up here:
        // 3000000000 becomes 2147483647.
        if (value > 2147483647LL)
            value = 2147483647LL;
        if (value < -2147483647LL - 1)
            value = -2147483647LL - 1;
        values[i] = static_cast<std::int32_t>(value);
        at = end;
    }
}

// Scans into a local triple first, so a damaged line leaves `joint` alone. On success the whole
// record is reset, not only its move.
bool PositionJoint(const CSTRING &line, JointData &joint) {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    if (!ScanFloats(line, xyz, 3))
        return false;
    joint = JointData();
    joint.mx = xyz[0];
    joint.my = xyz[1];
    joint.mz = xyz[2];
    return true;
}

bool ParameterNumber(const CSTRING &value, float &number) {
    number = 0.0f;
    return ToFiniteFloat(SysAtof(value.c_str()), number);
}

std::map<CSTRING, std::int32_t> ExpressionRow(const CSTRING &line) {
    std::int32_t numbers[6] = {-1, -1, -1, -1, -1, -1};
    ScanInts(line, numbers, 6);
    std::map<CSTRING, std::int32_t> row;
    for (int i = 0; i < 6; ++i)
        row[kExpressionColumns[i]] = numbers[i];
    return row;
}

// Pieces must match a word exactly. "arm+twist" gives the HAND and TWIST bits, as "arm" and "hand"
// share one.
std::uint8_t GestureBits(const CSTRING &value) {
    std::uint8_t bits = 0;
    for (const CSTRING &piece : SplitByDelimiter(value.c_str(), "+")) {
        for (const GestureWord &entry : kGestures) {
            if (piece == entry.word) {
                bits = static_cast<std::uint8_t>(bits | entry.bit);
                break;
            }
        }
    }
    return bits;
}

// A part is in one of the two maps, not both. Files a, b and c for one part give meshFiles a, then
// the list a, b with the single entry erased, then a, b, c.
void AddMeshFile(ModelDescription &description, const CSTRING &part, const CSTRING &path) {
    auto single = description.meshFiles.find(part);
    auto group = description.meshFileLists.find(part);
    if (group != description.meshFileLists.end()) {
        group->second.push_back(path);
    } else if (single != description.meshFiles.end()) {
        VECTOR<CSTRING> &list = description.meshFileLists[part];
        list.push_back(single->second);
        list.push_back(path);
        description.meshFiles.erase(single);
    } else {
        description.meshFiles[part] = path;
    }
}

} // namespace qorv
