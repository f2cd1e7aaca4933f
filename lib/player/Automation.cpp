/*
 * Directs a dialogue scene frame by frame: finds who speaks, turns heads, makes listeners nod and
 * picks shots from elapsed times and random draws. ExecuteAuto is the entry; it goes to FirstRun
 * until a speech is heard, and later either to SpeakerChange or to Nods, Gaze and HoldShot in that
 * order. SpeakerChange and HoldShot both hand a new shot to ChooseShot. The steps share the last
 * four speakers, the turn history and times read from one stopwatch, where 0 in the turn, shot and
 * out-of-shot times means not set. What a frame did stays in m_frame until the next call.
 */
#include "player/Automation.h"

#include <algorithm>

#include "QorvPlayer.h"
#include "character/Character.h"
#include "foundation/SysRuntime.h"

namespace qorv {

namespace {

// Turns shorter than this count as short in the history.
const float kLongTurn = 5.0f;
// Percent a second by which the nod and gaze chances grow over their 7 s windows.
const float kPercentPerSecond7 = 14.285714f;
// Percent a second by which a held shot's switch chance grows from 5 s to 20 s.
const float kPercentPerSecond15 = 6.6666665f;

} // namespace

void AutomationFrame::Clear() {
    started = false;
    turnedOff = false;
    speakerChanged = false;
    shotChosen = false;
    gazeChanged = false;
    draws.clear();
    looks.clear();
    nods.clear();
}

bool AutomationFrame::Any() const {
    return started || turnedOff || speakerChanged || shotChosen || gazeChanged || !draws.empty() ||
           !looks.empty() || !nods.empty();
}

Automation::Automation(QorvPlayer *player) : m_player(player) {
    ResetAuto();
}

Automation::~Automation() = default;

void Automation::SetCameraAutoswitching(bool on, const CHAR8 *type) {
    m_switching = on;
    m_type = type != nullptr ? type : "";
}

// Switching ends up off here, so a caller that wants camera changes has to turn it on again after
// a reset. The history is left alone because FirstRun zeroes it when the next speech starts the
// director.
void Automation::ResetAuto() {
    for (CSTRING &name : m_speakerName) {
        name.clear();
    }
    m_scratchName.clear();
    m_shotName.clear();
    std::fill(m_speaker, m_speaker + 4, 0);
    m_shotCode = 0;
    m_switchProbability = 0.0f;
    m_turnStart = 0.0f;
    m_shotStart = 0.0f;
    m_outOfShot = 0.0f;
    m_gazeTarget = 0;
    m_gazeStart = 0.0f;
    m_gazedNod = 0.0f;
    m_othersNod = 0.0f;
    m_gazeProbability = 0.0f;
    m_gazedNodProbability = 0.0f;
    m_othersNodProbability = 0.0f;
    m_firstRun = true;
    m_valid = true;
    m_switching = false;
}

std::int32_t Automation::randomInt() {
    return static_cast<std::int32_t>(SysRand() / 32768.0 * 100);
}

bool Automation::convertCharNumToName(std::int32_t number, CSTRING &name) {
    if (number < 1 || number > kMaxCharacters) {
        return false;
    }
    name.assign(1, static_cast<CHAR8>('A' + number - 1));
    return true;
}

bool Automation::convertCameraNumToName(std::int32_t code, CSTRING &name) {
    if (code == kShotOther) {
        name = "CamOTHER";
        return true;
    }
    // The code is 100 times the higher index plus the lower one: 301 splits into 3 and 1 and gives
    // "CamAC", 202 into 2 and 2 and gives "CamB". A code with the lower index first, such as 103,
    // is refused. The wide shot is handled above because its high part, 30, is no letter.
    const std::int32_t high = code / 100;
    const std::int32_t low = code - 100 * high;
    if (high < 1 || high > kMaxCharacters || low < 1 || low > high) {
        return false;
    }
    name = "Cam";
    name += static_cast<CHAR8>('A' + low - 1);
    if (low != high) {
        name += static_cast<CHAR8>('A' + high - 1);
    }
    return true;
}

// Overwrites m_scratchName, so a name put there does not survive a call to this or to anything
// that uses it, such as Reacting, LookAt and Nod.
Character *Automation::CharacterOf(std::int32_t index) {
    if (!convertCharNumToName(index, m_scratchName)) {
        return nullptr;
    }
    return m_player->getCharacterByname(m_scratchName.c_str());
}

Character *Automation::Reacting(std::int32_t index) {
    Character *character = CharacterOf(index);
    return character != nullptr && character->GetAutogestureSwitch() ? character : nullptr;
}

std::int32_t Automation::DrawPercent() {
    const std::int32_t r = randomInt();
    m_frame.draws.push_back(r);
    return r;
}

void Automation::LookAt(std::int32_t who, std::int32_t at, bool logged) {
    Character *character = Reacting(who);
    Character *target = CharacterOf(at);
    if (character == nullptr || target == nullptr) {
        return;
    }
    character->Look(target, 1.0f, E_CHARACTER_LOOK_TYPE_NORMAL, true, false);
    if (logged) {
        m_frame.looks.push_back({who, at});
    }
}

void Automation::Nod(std::int32_t who) {
    Character *character = Reacting(who);
    if (character == nullptr) {
        return;
    }
    character->Action("nod", 1.0f, 1.0f, false);
    m_frame.nods.push_back(who);
}

bool Automation::InShot(std::int32_t s) const {
    // The wide shot needs no case of its own: 3001 splits into 30 and 1, which takes in each index
    // from 1 to 10. Code 0, no shot yet, takes in none of them, so callers test for it first.
    const std::int32_t high = m_shotCode / 100;
    const std::int32_t low = m_shotCode - 100 * high;
    return low <= s && s <= high;
}

std::int32_t Automation::Sum(std::int32_t index) const {
    if (index < 1 || index > kMaxCharacters) {
        return 0;
    }
    std::int32_t sum = 0;
    for (std::int32_t entry : m_history[index - 1]) {
        sum += entry;
    }
    return sum;
}

void Automation::ExecuteAuto() {
    m_frame.Clear();
    ++m_frame.steps;
    if (!m_valid || m_player == nullptr) {
        return;
    }
    // Read once, so that the steps of a frame all measure from the same moment.
    const float now = m_stopwatch.GetTime();
    if (m_firstRun) {
        FirstRun();
        return;
    }
    // One missing character skips the whole frame with the director's state unchanged, though the
    // stopwatch runs on. The speaker search below relies on this when it uses CharacterOf without
    // a null test.
    for (std::int32_t c = 1; c <= m_characterCount; ++c) {
        if (CharacterOf(c) == nullptr) {
            return;
        }
    }
    std::int32_t speaker = 0;
    // When several speak at once the lowest letter wins, so A starting to talk over C counts as a
    // change of speaker. Silence leaves 0, and the last speaker then stays current.
    for (std::int32_t c = 1; c <= m_characterCount && speaker == 0; ++c) {
        if (CharacterOf(c)->GetStatusSpeaking()) {
            speaker = c;
        }
    }
    if (speaker != 0 && convertCharNumToName(speaker, m_scratchName) &&
        m_scratchName != m_speakerName[0]) {
        SpeakerChange(speaker, now);
        return;
    }
    if (m_gazeTarget != 0) {
        if (CharacterOf(m_speaker[0]) != nullptr) {
            LookAt(m_speaker[0], m_gazeTarget, false);
        } else {
            m_gazeTarget = 0;
        }
    }
    Nods(now);
    Gaze(now);
    HoldShot(now);
}

// Called again each frame until someone speaks. The scan stops at the tenth letter even when there
// are more characters. With 12 of them, a speech by A to J turns the director off, and it stays
// off until ResetAuto.
void Automation::FirstRun() {
    const std::int32_t count = m_player->GetNumberOfCharacters();
    const std::int32_t letters = std::min(count, kMaxCharacters);
    bool speaking = false;
    for (std::int32_t c = 1; c <= letters && !speaking; ++c) {
        Character *character = CharacterOf(c);
        speaking = character != nullptr && character->GetStatusSpeaking();
    }
    if (!speaking) {
        return;
    }
    m_characterCount = m_player->GetNumberOfCharacters();
    if (m_characterCount >= 2 && m_characterCount <= kMaxCharacters) {
        for (auto &row : m_history) {
            std::fill(row, row + kHistoryLength, 0);
        }
        // Times count from the first speech. The caller read its time before this reset and
        // returns straight after, so that older value is never stored; the speaker is taken up on
        // the next frame.
        m_stopwatch.Reset();
        m_firstRun = false;
        m_frame.started = true;
    } else {
        m_valid = false;
        m_frame.turnedOff = true;
    }
}

void Automation::SpeakerChange(std::int32_t speaker, float now) {
    m_frame.speakerChanged = true;
    // Shifts from the oldest slot down, so that no entry is overwritten before it is copied.
    // Neighbouring entries differ, since a change is only reported for a new name; Gaze depends on
    // that.
    for (std::int32_t i = 3; i > 0; --i) {
        m_speakerName[i] = m_speakerName[i - 1];
        m_speaker[i] = m_speaker[i - 1];
    }
    m_speaker[0] = speaker;
    convertCharNumToName(speaker, m_speakerName[0]);
    if (m_turnStart == 0.0f) {
        // The first speaker since the reset: nothing to look back on yet.
        for (std::int32_t c = 1; c <= m_characterCount; ++c) {
            if (c != speaker) {
                LookAt(c, speaker, true);
            }
        }
        m_turnStart = now;
        m_shotStart = now;
        m_othersNod = now;
        return;
    }
    const std::int32_t previous = m_speaker[1];
    if (previous >= 1 && previous <= kMaxCharacters) {
        std::int32_t *row = m_history[previous - 1];
        // The row holds the newest turn first, and the copy runs backward because source and
        // target overlap. The oldest turn drops out. A turn of 3 s is entered as 1 and one of 7 s
        // as 2.
        std::copy_backward(row, row + kHistoryLength - 1, row + kHistoryLength);
        row[0] = now - m_turnStart < kLongTurn ? 1 : 2;
    }
    m_turnStart = now;
    for (std::int32_t c = 1; c <= m_characterCount; ++c) {
        if (c != speaker) {
            LookAt(c, speaker, true);
        }
    }
    if (previous != 0) {
        LookAt(speaker, previous, true);
        m_gazeTarget = previous;
        m_gazeStart = now;
        m_gazedNod = now;
    }
    // A speaker who does not react did not turn either, so no listener counts as gazed at and the
    // previous speaker nods by the shared rule in Nods.
    if (Reacting(speaker) == nullptr) {
        m_gazeTarget = 0;
    }
    // The draw comes first, so it is made and logged even when the wide shot is kept. Otherwise a
    // new shot follows in 80 of 100 draws; in the rest a shot without the speaker gets its
    // out-of-shot time, which HoldShot lets run for 3 s.
    if (DrawPercent() < 80 && m_shotCode != kShotOther) {
        ChooseShot(now);
    } else if (m_shotCode != 0 && !InShot(speaker)) {
        m_outOfShot = now;
    }
}

// The chance is drawn again on each frame of the window and grows with the time since the last
// nod. For the gazed listener, 5 s give 2 * 14.285714, about 28.6, so a draw of 0 to 28 nods. Past
// the window the nod comes without a draw, and before it there is none.
void Automation::Nods(float now) {
    for (std::int32_t c = 1; c <= m_characterCount; ++c) {
        if (Reacting(c) == nullptr) {
            continue;
        }
        if (c == m_gazeTarget) {
            const float d1 = now - m_gazedNod;
            bool nod = d1 > 10.0f;
            if (d1 >= 3.0f && d1 <= 10.0f) {
                m_gazedNodProbability = (d1 - 3.0f) * kPercentPerSecond7;
                nod = m_gazedNodProbability > DrawPercent();
            }
            if (nod) {
                Nod(c);
                m_gazedNod = now;
                m_gazedNodProbability = 0.0f;
            }
        } else if (c != m_speaker[0]) {
            // One nod time for all of them, read afresh: at most one nods in a frame.
            const float d2 = now - m_othersNod;
            bool nod = d2 > 12.0f;
            if (d2 >= 5.0f && d2 <= 12.0f) {
                m_othersNodProbability = (d2 - 5.0f) * kPercentPerSecond7;
                nod = m_othersNodProbability > DrawPercent();
            }
            if (nod) {
                Nod(c);
                m_othersNod = now;
                m_othersNodProbability = 0.0f;
            }
        }
    }
}

void Automation::Gaze(float now) {
    const std::int32_t s0 = m_speaker[0];
    const std::int32_t s1 = m_speaker[1];
    const std::int32_t s2 = m_speaker[2];
    const std::int32_t s3 = m_speaker[3];
    // Needs four turns behind it and at least three characters; otherwise the gaze stays where
    // SpeakerChange put it and nothing is drawn.
    if (s2 == 0 || s3 == 0 || m_characterCount == 2 || Reacting(s0) == nullptr) {
        return;
    }
    const float d = now - m_gazeStart;
    if (m_gazeTarget == s1) {
        bool change = d > 10.0f;
        if (d >= 3.0f && d <= 10.0f) {
            m_gazeProbability = (d - 3.0f) * kPercentPerSecond7;
            change = m_gazeProbability > DrawPercent();
        }
        if (change) {
            // An even pick between the two older speakers, replaced by the other one when it would
            // be the speaker. With turns A, C, B, A the current A equals s3, so both outcomes give
            // s2, here C. Since s2 and s3 differ, the replacement is never the speaker.
            const std::int32_t target =
                DrawPercent() >= 50 ? (s0 == s3 ? s2 : s3) : (s0 == s2 ? s3 : s2);
            ChangeGaze(target, now);
        }
    } else if (m_gazeTarget == s2 || m_gazeTarget == s3) {
        bool change = d > 4.0f;
        if (d >= 2.0f && d <= 4.0f) {
            m_gazeProbability = (d - 1.0f) * 50.0f;
            change = m_gazeProbability > DrawPercent();
        }
        if (change) {
            ChangeGaze(s1, now);
        }
    }
}

void Automation::ChangeGaze(std::int32_t target, float now) {
    m_frame.gazeChanged = true;
    m_gazeTarget = target;
    m_gazeStart = now;
    m_gazeProbability = 100.0f;
    // Restarts the nod clock for the new target, who therefore cannot nod as the gazed listener
    // for the next 3 s.
    m_gazedNod = now;
    m_gazedNodProbability = 0.0f;
    LookAt(m_speaker[0], target, true);
}

// A shot is kept for its first 5 s and replaced after 20 s; between them the chance grows, so at
// 10 s it is 33.3 and a draw of 0 to 32 switches. A shot without the speaker can go sooner, once 3
// s have passed since m_outOfShot.
void Automation::HoldShot(float now) {
    const float age = now - m_shotStart;
    if (m_shotCode != 0 && !InShot(m_speaker[0])) {
        if (m_outOfShot == 0.0f || now - m_outOfShot >= 3.0f) {
            ChooseShot(now);
            return;
        }
        if (m_shotStart != 0.0f && age > 0.0f && age <= 5.0f) {
            return;
        }
    } else if (m_shotStart != 0.0f && age <= 5.0f) {
        return;
    }
    if (m_shotStart == 0.0f || age > 20.0f) {
        ChooseShot(now);
        return;
    }
    m_switchProbability = (age - 5.0f) * kPercentPerSecond15;
    if (DrawPercent() < static_cast<std::int32_t>(m_switchProbability)) {
        ChooseShot(now);
    }
}

void Automation::ChooseShot(float now) {
    const std::int32_t s0 = m_speaker[0];
    const std::int32_t s1 = m_speaker[1];
    // HoldShot can get here during the first speaker's turn. With no second speaker there is
    // nobody to pair or compare, so it leaves before any state changes.
    if (s1 == 0) {
        return;
    }
    const std::int32_t single = 101 * s0;
    const std::int32_t twoShot = 100 * std::max(s0, s1) + std::min(s0, s1);
    // Who has the smaller sum of recent turns is favoured with a single shot; equal sums do not
    // count as shorter.
    const bool shorter = Sum(s0) < Sum(s1);
    std::int32_t code = 0;
    m_outOfShot = 0.0f;
    if (m_shotCode != 0 && !InShot(s0)) {
        if (shorter) {
            code = single;
        } else {
            // The speaker is out of the present shot, so each outcome brings them back in: 30 in
            // 100 single, 55 two-shot, 15 wide.
            const std::int32_t r = DrawPercent();
            code = r < 30 ? single : (r < 85 ? twoShot : kShotOther);
        }
    } else if (shorter) {
        code = DrawPercent() < 80 ? single : twoShot;
    } else {
        const std::int32_t r = DrawPercent();
        if (r < 10) {
            code = single;
        } else if (r < 60) {
            code = twoShot;
        } else if (r < 80) {
            // A reaction shot: the speaker is out of it from now.
            code = 101 * s1;
            // Without this time HoldShot would find 0 and replace the reaction shot on the next
            // frame.
            m_outOfShot = now;
        } else {
            code = kShotOther;
        }
    }
    // The choice and its start time are kept even when switching is off or no such camera exists,
    // so the timing of later shots does not depend on the camera having moved.
    m_shotCode = code;
    convertCameraNumToName(code, m_shotName);
    m_shotStart = now;
    m_frame.shotChosen = true;
    if (m_switching) {
        Camera *camera = m_player->getCameraByname(m_shotName.c_str());
        if (camera != nullptr) {
            m_player->switchCamera(camera);
        }
    }
}

} // namespace qorv
