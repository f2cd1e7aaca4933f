// The FIL converter's staging description: the bytes (UTF-8) are the staging element the
// engine hands over, converting the FIL texts of the end-to-end cases. The description is also
// read alone, and a model's number that reads whole as a number must be one a float holds.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "FilFuzzSupport.h"
#include "FuzzSupport.h"
#include "description/BuiltInDefaults.h"
#include "description/FilDescription.h"
#include "entry/ConversionState.h"
#include "foundation/QorvException.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"

namespace {

std::wstring g_input;
plover::KeywordTable g_keywords;

void CheckNumber(const std::wstring &text, const char *field) {
    if (text.empty())
        return;
    wchar_t *end = nullptr;
    const double value = std::wcstod(text.c_str(), &end);
    if (end == text.c_str() + text.size() &&
        !(std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX))) {
        std::string narrow;
        qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(),
                                           text.size(), narrow);
        qorvfuzz::Fail("a model number that no float holds", std::string(field) + " " + narrow);
    }
}

void CheckModels(const std::map<wchar_t, plover::CharacterSettings> &byLetter) {
    for (const auto &letter : byLetter) {
        for (const auto &entry : letter.second) {
            const plover::ModelSettings &m = entry.second;
            CheckNumber(m.hiplevel, "hiplevel");
            CheckNumber(m.hipposition, "hipposition");
            CheckNumber(m.lipsync, "lipsync");
            CheckNumber(m.speed, "speed");
            CheckNumber(m.pitch, "pitch");
            CheckNumber(m.intonation, "intonation");
            CheckNumber(m.volume, "volume");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Talk, directions, titles, pictures and sound: every part of the description is read.
    std::string text;
    for (const char *name : {"talk", "camera", "gestures", "supers", "titles", "pictures", "sound",
                             "lighting-set", "usertag"})
        text +=
            qorvfuzz::SourceFile(std::string("tests/Plover/cases/") + name + "/input.fis") + "\n";
    g_input = qorvfuzz::WideFromUtf8(text);
    if (!g_keywords.Load(qorvfuzz::WideFromUtf8(qorv::platform::ProgramFolder::Path())))
        qorvfuzz::Fail("no keyword.ini beside the target");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::wstring staging = qorvfuzz::WideFromUtf8(data, size);
    qorvfuzz::ConvertThroughEntryPoint(g_input, -1, -1, staging);
    const plover::BuiltInDefaultsOff defaultsOff;
    plover::ConversionState state;
    state.keywords = g_keywords;
    try {
        plover::readFilDescription(state, staging);
    } catch (const qorv::QorvException &) {
        return 0; // a description the converter cannot read
    }
    CheckModels(state.settingsByJapaneseName);
    CheckModels(state.settingsByEnglishName);
    return 0;
}
