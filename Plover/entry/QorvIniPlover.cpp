/*
 * Reads the five talk speeds of Plover.ini, each with a built-in default. Load points the base
 * class at the file, then fetches each text through GetProfileText; Get uses the same defaults for
 * slots that hold nothing.
 */
#include "entry/QorvIniPlover.h"

namespace qorv {

namespace {

struct TalkKey {
    const wchar_t *name;
    std::wstring defaultText;
};

// Indexed by E_TALK_SPEED, so the rows must keep the order of the enum.
const TalkKey kTalkKeys[QorvIniPlover::E_TALK_SPEED_COUNT] = {
    {L"speak_normally", L"1.0"}, {L"speak_slow", L"0.7"},      {L"speak_very_slow", L"0.2"},
    {L"speak_fast", L"1.1"},     {L"speak_very_fast", L"1.8"},
};

} // namespace

bool QorvInifile::SetFile(const std::wstring &folder, const std::wstring &name) {
    if (name.empty()) {
        return false;
    }
    // Without a folder there is no file: never fall back to the root or the current folder.
    if (folder.empty()) {
        path_ = name;
        file_.LoadBytes(std::string());
        return true;
    }
    path_ = folder + L"/" + name;
    // The result is dropped because an unreadable file is no failure here: lookups then give the
    // defaults.
    file_.Load(path_);
    return true;
}

bool QorvInifile::GetProfileText(const std::wstring &section, const std::wstring &key,
                                 const std::wstring &defaultValue, std::wstring &value) const {
    value = file_.GetString(section, key, defaultValue);
    // An overlong text has already been stored in `value`, so callers must test the result first.
    return value.size() < kValueLimit;
}

bool QorvIniPlover::Load(const std::wstring &folder) {
    // SetFile fails only for an empty name, so there is nothing to check.
    SetFile(folder, L"Plover.ini");
    for (int i = 0; i < E_TALK_SPEED_COUNT; ++i) {
        std::wstring value;
        if (!GetProfileText(L"TALK", kTalkKeys[i].name, kTalkKeys[i].defaultText, value) ||
            value == kMissingText) {
            return false;
        }
        texts_[i] = value;
    }
    return true;
}

bool QorvIniPlover::Free() {
    for (auto &text : texts_) {
        text.reset();
    }
    return true;
}

const std::wstring &QorvIniPlover::Get(E_TALK_SPEED key) const {
    return texts_[key] ? *texts_[key] : kTalkKeys[key].defaultText;
}

const wchar_t *QorvIniPlover::KeyName(E_TALK_SPEED key) {
    return kTalkKeys[key].name;
}

const std::wstring &QorvIniPlover::DefaultText(E_TALK_SPEED key) {
    return kTalkKeys[key].defaultText;
}

} // namespace qorv
