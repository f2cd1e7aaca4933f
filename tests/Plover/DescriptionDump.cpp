/*
 * Renders a whole conversion state as UTF-8 lines in a fixed order, so that a test can compare it
 * with one expected string. DumpDescription walks the state from single texts and switches through
 * the numbered templates to the name and model tables, and writes them into one stream. Small
 * helpers turn values into text and escape line feeds, which keeps one entry on one line.
 * Templates are read by drawing them in toggle mode from copies, as many times as their count
 * says, so the counters of the state itself stay where they were.
 */
#include "DescriptionDump.h"

#include <sstream>

#include "PloverTestSupport.h"
#include "entry/ConversionState.h"

namespace plovertest {

namespace {

using plover::ConversionState;

// Looking at single bytes is enough: in UTF-8 the byte of a line feed is never part of a longer
// character.
std::string Shown(const std::wstring &text) {
    std::string shown;
    for (const char c : Utf8(text)) {
        if (c == '\n') {
            shown += "\\n";
        } else {
            shown += c;
        }
    }
    return shown;
}

// A zero letter means unset and prints as "-", so the letter line is present even for a fresh
// state.
std::string Letter(wchar_t letter) {
    return letter == 0 ? "-" : Utf8(std::wstring(1, letter));
}

// Gives 27 keys, "$" first and then A to Z, whatever the size of the cast. A template filed under
// a letter beyond the cast therefore still shows up.
std::vector<std::wstring> CharacterKeys() {
    std::vector<std::wstring> keys = {L"$"};
    for (wchar_t c = L'A'; c <= L'Z'; ++c) {
        keys.push_back(std::wstring(1, c));
    }
    return keys;
}

// Gives "$" and the 325 sorted pairs (26 * 25 / 2). The second letter starts one after the first,
// so AC is asked for but neither CA nor AA, and Z adds no pair.
std::vector<std::wstring> PairKeys() {
    std::vector<std::wstring> keys = {L"$"};
    for (wchar_t a = L'A'; a <= L'Z'; ++a) {
        for (wchar_t b = static_cast<wchar_t>(a + 1); b <= L'Z'; ++b) {
            keys.push_back(std::wstring{a, b});
        }
    }
    return keys;
}

//! The templates of one key in number order: a copy of the store taken in turn from its first
//! counter value.
template <class Store>
void DumpStore(std::ostringstream &out, const std::string &head, Store store,
               const std::vector<std::wstring> &keys) {
    // Get wants a generator in toggle mode too. One generator serves the whole store.
    plover::RandomGenerator random;
    for (const std::wstring &key : keys) {
        // A key without templates counts 0 and prints nothing.
        const std::int32_t count = store.Count(key);
        for (std::int32_t n = 1; n <= count; ++n) {
            out << head << ' ' << Utf8(key) << ' ' << n << ": "
                << Shown(store.Get(key, plover::kToggle, random)) << '\n';
        }
    }
}

// A std::map iterates by key, so these lines come out sorted and don't tell in which order the
// entries were read.
void DumpMap(std::ostringstream &out, const std::string &head,
             const std::map<std::wstring, std::wstring> &map) {
    for (const auto &entry : map) {
        out << head << ' ' << Shown(entry.first) << ": " << Shown(entry.second) << '\n';
    }
}

// Called once per name table. Lines sort by letter and then by model name, and the ja or en label
// tells the tables apart.
void DumpModels(std::ostringstream &out, const std::string &table,
                const std::map<wchar_t, plover::CharacterSettings> &models) {
    for (const auto &character : models) {
        for (const auto &model : character.second) {
            const plover::ModelSettings &m = model.second;
            // Eight values joined by seven bars. Expected dumps spell out this sequence, so a
            // changed order breaks them.
            out << "model " << Letter(character.first) << ' ' << table << ' ' << Shown(model.first)
                << ": " << Shown(m.text) << '|' << Shown(m.hiplevel) << '|' << Shown(m.hipposition)
                << '|' << Shown(m.lipsync) << '|' << Shown(m.speed) << '|' << Shown(m.pitch) << '|'
                << Shown(m.intonation) << '|' << Shown(m.volume);
            // The voice types only when the staging gives one.
            if (!m.voicetypeJa.empty() || !m.voicetypeEn.empty()) {
                out << "|voice " << Shown(m.voicetypeJa) << '/' << Shown(m.voicetypeEn);
            }
            out << '\n';
        }
    }
}

} // namespace

std::string DumpDescription(ConversionState &state) {
    // Stores and selectors are read from copies; nothing below changes the state.
    std::ostringstream out;
    out << "letter " << Letter(state.lastCharacterLetter) << '\n';

    // An empty value prints no line, so a cleared text looks the same as one that was never set.
    const auto text = [&out](const std::string &name, const std::wstring &value) {
        if (!value.empty()) {
            out << "text " << name << ": " << Shown(value) << '\n';
        }
    };
    text("setting", state.setting);
    text("opening", state.opening);
    text("ending", state.ending);
    for (const wchar_t *name : ConversionState::kSceneTextNames) {
        text(Utf8(name), state.sceneText(name));
    }

    // A mode that was never set stays out, while one set to random is shown as such.
    const auto switchText = [&out](const std::string &name, const std::wstring &value) {
        if (!value.empty()) {
            out << "switch " << name << ": " << Shown(value) << '\n';
        }
    };
    switchText("talk", state.talk.switchText);
    switchText("subimagetalk", state.subimagetalk.switchText);
    for (const wchar_t *name : ConversionState::kDirectionStoreNames) {
        switchText(Utf8(name), state.store(name).switchText);
    }
    switchText("twoshot", state.twoshotSwitch);
    switchText("title", state.titleSwitch);
    for (const wchar_t *name : ConversionState::kSelectorNames) {
        switchText(Utf8(name), state.selector(name).switchText);
    }

    DumpStore(out, "store talk", state.talk.store, CharacterKeys());
    DumpStore(out, "store subimagetalk", state.subimagetalk.store, CharacterKeys());
    for (const wchar_t *name : ConversionState::kDirectionStoreNames) {
        DumpStore(out, "store " + Utf8(name), state.store(name).store, CharacterKeys());
    }
    // Only sorted pairs are looked up, which matches how the reader is expected to file them.
    DumpStore(out, "pair twoshot", state.twoshot, PairKeys());

    {
        plover::TitleSelector title = state.title;
        plover::RandomGenerator random;
        for (std::int32_t n = 1; n <= state.title.Count(); ++n) {
            // New for each title, so no font can carry over from the title before.
            plover::TitleFonts fonts;
            const std::wstring chosen = title.Choose(plover::kToggle, fonts, random);
            out << "title " << n << ": " << Shown(chosen) << " | " << Shown(fonts.japaneseTitle)
                << '|' << Shown(fonts.englishTitle) << '|' << Shown(fonts.japaneseSubtitle) << '|'
                << Shown(fonts.englishSubtitle) << '\n';
        }
    }
    for (const wchar_t *name : ConversionState::kSelectorNames) {
        // A new copy per selector, so the draws start from its own counter.
        plover::TemplateSelector selector = state.selector(name).selector;
        plover::RandomGenerator random;
        const std::int32_t count = selector.Count();
        for (std::int32_t n = 1; n <= count; ++n) {
            out << "selector " << Utf8(name) << ' ' << n << ": "
                << Shown(selector.Choose(plover::kToggle, random)) << '\n';
        }
    }

    DumpMap(out, "setName", state.setNameFiles);
    DumpMap(out, "setModel", state.setModelNames);
    DumpMap(out, "setFile", state.setModelFiles);

    DumpModels(out, "ja", state.settingsByJapaneseName);
    DumpModels(out, "en", state.settingsByEnglishName);
    for (const auto &entry : state.currentModelByCharacter) {
        out << "default " << Letter(entry.first) << ": " << Shown(entry.second) << '\n';
    }

    DumpMap(out, "poseName", state.userDirectionNames);
    // The outer key is the English name, the inner one "$" or a letter.
    for (const auto &pose : state.userDirectionTable) {
        for (const auto &entry : pose.second) {
            out << "pose " << Shown(pose.first) << ' ' << Shown(entry.first) << ": "
                << Shown(entry.second) << '\n';
        }
    }
    DumpMap(out, "tagName", state.userTagNames);
    DumpMap(out, "tag", state.userTagTable);
    return out.str();
}

} // namespace plovertest
