/*
 * Turns camera directions into lines of camera script: closeups, two-shots, tracking shots and
 * long shots, plus the lines that turn automatic switching on and off. A builder either reads
 * character letters and parameters out of the rest of the direction, or takes A (and B) with
 * parameters that were read beforehand. Both ways meet in one function per kind of shot, which
 * fills a template from the state or falls back to a fixed line. Every shot then passes through
 * finishShot, which depends on the caption and switching state left by earlier directions. An
 * empty result means the letters or their suffix could not be read.
 */
#include "directions/CameraShots.h"

#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/TalkLines.h"

namespace plover {

namespace {

const wchar_t *const kCamSwitch = L"camera: switch( name=Cam )\n";
const wchar_t *const kCaptionOut = L"captionout()\n";
const wchar_t *const kCamOtherSwitch = L"camera: switch( name=CamOTHER )\n";
// This start and the long shot's below leave their parenthesis open; givenClauses adds the closing
// one and the newline.
const wchar_t *const kCatchStart = L"camera: catch( name=Cam, target=";
const wchar_t *const kLongshotStart =
    L"camera: move( name=CamOTHER, ry=40.00, rx=10, rz=0.00, x=2, y=2.0, z=1.60, vangle=37.50, "
    L"transition=immediate";
const wchar_t *const kAutoSwitchingOn = L"camera: autoswitching(switch=on)\n";
const wchar_t *const kAutoSwitchingOff = L"camera: autoswitching(switch=off)\n";

//! Reads `count` letters at the start of `rest` into character names ("A" for a letter that
//! names nobody of the cast, which is told), then the plain form or a parameter suffix. False,
//! told, when such a letter has no A of the cast to stand in for it.
bool readShotLetters(ConversionState &state, const std::wstring &rest, std::size_t count,
                     std::wstring names[], DirectionParameters &parameters) {
    // A missing or unknown letter fails without a note, and names before it may already be filled,
    // so callers must drop them on false.
    const KeywordTable &keywords = state.keywords;
    for (std::size_t i = 0; i < count; ++i) {
        if (rest.size() <= i || !isLetter(keywords, rest[i])) {
            return false;
        }
        names[i] = toCharacterName(keywords, rest.substr(i, 1));
        if (names[i].empty() || !isCastSpeaker(state, names[i])) {
            // A stands in, when the staging casts A; else nobody is there to be shown.
            if (!isCastSpeaker(state, L"A")) {
                addNote(state, L"shotnone", rest.substr(i, 1));
                return false;
            }
            addNote(state, L"cast", rest.substr(i, 1));
            names[i] = L"A";
        }
    }
    // With no tail, parameters stays as the caller made it, and the shot functions put in their
    // defaults.
    const std::wstring tail = rest.substr(count);
    return tail.empty() || readParameterSuffix(keywords, tail, parameters);
}

//! The switch line and the shot, between the autoswitching lines while switching is on. The
//! last talk's caption goes first (once its speech has ended): the next shot is most often the
//! next speaker's, and the words are not to show under another face.
std::wstring finishShot(ConversionState &state, const wchar_t *switchLine,
                        const std::wstring &shot) {
    std::wstring text;
    // Clearing the speaker keeps a second shot in a row from emitting captionout again. The wait
    // has to precede captionout, or the caption would vanish while its speech is still running.
    if (!state.captionSpeaker.empty()) {
        if (state.captionStillSpoken) {
            text += L"character: wait_talk( name=" + state.captionSpeaker + L" )\n";
        }
        text += kCaptionOut;
        state.captionSpeaker.clear();
    }
    text += switchLine + shot;
    if (!state.autoCameraSwitching) {
        return text;
    }
    // The caption lines also land between the off and on lines. Switching is on again after the
    // shot, which matches the flag, left unchanged here.
    return kAutoSwitchingOff + text + kAutoSwitchingOn;
}

//! The fixed line's ending: speed and wait only where given.
std::wstring givenClauses(const DirectionParameters &parameters) {
    // With speed 2.0 and no wait this gives ", speed=2.0 )"; with neither, just " )".
    std::wstring clauses;
    if (!parameters.speed.empty()) {
        clauses += L", speed=" + parameters.speed;
    }
    if (!parameters.wait.empty()) {
        clauses += L", wait=" + parameters.wait;
    }
    return clauses + L" )\n";
}

std::wstring closeupShot(ConversionState &state, const std::wstring &name,
                         const DirectionParameters &parameters) {
    std::wstring shot = state.store(L"closeup").Get(name, state.random);
    replaceAll(shot, L"$1", name);
    replaceAll(shot, L"$2", givenOr(parameters.speed, L"1.0"));
    replaceAll(shot, L"$3", givenOr(parameters.wait, L"yes"));
    return finishShot(state, kCamSwitch, shot);
}

std::wstring twoshotShot(ConversionState &state, std::wstring first, std::wstring second,
                         const DirectionParameters &parameters) {
    std::wstring key;
    if (first == second) {
        key = L"AB";
        first = L"A";
        second = L"B";
    } else {
        // Sorting lets one stored entry serve both orders: B with A looks up AB, yet $1 becomes B
        // and $2 becomes A.
        key = first < second ? first + second : second + first;
    }
    std::wstring shot = state.twoshot.Get(key, state.twoshotSwitch, state.random);
    // The written order, not the key's.
    replaceAll(shot, L"$1", first);
    replaceAll(shot, L"$2", second);
    replaceAll(shot, L"$3", givenOr(parameters.speed, L"1.0"));
    replaceAll(shot, L"$4", givenOr(parameters.wait, L"yes"));
    return finishShot(state, kCamSwitch, shot);
}

std::wstring trackShot(ConversionState &state, const std::wstring &name,
                       const DirectionParameters &parameters) {
    std::wstring shot = state.sceneText(L"trackshot");
    // Without a template the fixed line names speed and wait only where given; a template has
    // placeholders to fill, hence the defaults 1.0 and yes.
    if (shot.empty()) {
        shot = kCatchStart + name + givenClauses(parameters);
    } else {
        replaceAll(shot, L"$1", name);
        replaceAll(shot, L"$2", givenOr(parameters.speed, L"1.0"));
        replaceAll(shot, L"$3", givenOr(parameters.wait, L"yes"));
    }
    return finishShot(state, kCamSwitch, shot);
}

} // namespace

bool isCastOfOne(const ConversionState &state) {
    return state.lastCharacterLetter == L'A';
}

bool isCastOfTwo(const ConversionState &state) {
    return state.lastCharacterLetter == L'B';
}

// Compares the last letter alone: C passes here but fails isCastOfTwo.
bool isCastOfTwoOrMore(const ConversionState &state) {
    return state.lastCharacterLetter >= L'B';
}

std::wstring buildUpshotOf(ConversionState &state, const SceneInput &input) {
    std::wstring name;
    DirectionParameters parameters;
    // Returning before finishShot leaves a pending caption in place for the next shot that
    // succeeds.
    if (!readShotLetters(state, input.rest, 1, &name, parameters)) {
        return std::wstring();
    }
    return closeupShot(state, name, parameters);
}

std::wstring buildUpshot(ConversionState &state, const SceneInput &input) {
    return closeupShot(state, L"A", input.parameters);
}

std::wstring buildTwoshotOf(ConversionState &state, const SceneInput &input) {
    std::wstring names[2];
    DirectionParameters parameters;
    if (!readShotLetters(state, input.rest, 2, names, parameters)) {
        return std::wstring();
    }
    return twoshotShot(state, names[0], names[1], parameters);
}

std::wstring buildTwoshot(ConversionState &state, const SceneInput &input) {
    // The names differ and are in order, so the lookup key is AB.
    return twoshotShot(state, L"A", L"B", input.parameters);
}

std::wstring buildTrackshotOn(ConversionState &state, const SceneInput &input) {
    std::wstring name;
    DirectionParameters parameters;
    if (!readShotLetters(state, input.rest, 1, &name, parameters)) {
        return std::wstring();
    }
    return trackShot(state, name, parameters);
}

std::wstring buildTrackshot(ConversionState &state, const SceneInput &input) {
    return trackShot(state, L"A", input.parameters);
}

std::wstring buildLongshot(ConversionState &state, const SceneInput &input) {
    std::wstring shot = state.sceneText(L"longshot");
    if (shot.empty()) {
        shot = kLongshotStart + givenClauses(input.parameters);
    } else {
        // No character is named in a long shot, so speed is $1 here, not $2 as in the closeup and
        // tracking templates.
        replaceAll(shot, L"$1", givenOr(input.parameters.speed, L"1.0"));
        replaceAll(shot, L"$2", givenOr(input.parameters.wait, L"yes"));
    }
    return finishShot(state, kCamOtherSwitch, shot);
}

std::wstring buildAutoCameraSwitching(ConversionState &state, const SceneInput &) {
    // The flag outlasts this line: later shots are wrapped in off and on lines until manual
    // switching clears it.
    state.autoCameraSwitching = true;
    return kAutoSwitchingOn;
}

std::wstring buildManualCameraSwitching(ConversionState &state, const SceneInput &) {
    state.autoCameraSwitching = false;
    return kAutoSwitchingOff;
}

} // namespace plover
