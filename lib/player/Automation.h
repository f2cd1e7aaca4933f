#pragma once
// qorv::Automation: the player's automatic camera director for dialogue scenes. Every unpaused
// frame it follows who speaks, keeps a short history of the turns, turns the listeners to the
// speaker and lets them nod, moves the speaker's gaze between the earlier speakers, and picks
// shots by rule and by chance. It knows only characters named "A" to "J" and cameras named
// after them: "CamA" (a single shot), "CamAB" (a two-shot, letters in order), "CamOTHER" (all).
#include <cstdint>
#include <vector>

#include "foundation/QorvTimer.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class Character;
class QorvPlayer;

//! What one ExecuteAuto did: read by the trace tool and the tests, cleared at each call.
struct AutomationFrame {
    //! One look: the indices of the character who looks and of the one looked at.
    struct LookAt {
        std::int32_t who;
        std::int32_t at;
    };
    bool started = false;   //!< the first speech started the director
    bool turnedOff = false; //!< the first speech found a count outside 2..10
    bool speakerChanged = false;
    bool shotChosen = false;
    bool gazeChanged = false;        //!< the speaker's gaze moved to another listener
    std::vector<std::int32_t> draws; //!< every random percentage drawn, in order
    std::vector<LookAt> looks;       //!< new looks (not the speaker's look held every frame)
    std::vector<std::int32_t> nods;  //!< the indices of the characters who nodded
    std::uint64_t steps = 0;         //!< ExecuteAuto calls so far (Clear keeps it)

    void Clear();
    //! Whether the director decided or drew anything.
    bool Any() const;
};

class Automation {
public:
    //! Characters and rows of the turn history (indices 1 to 10).
    static const std::int32_t kMaxCharacters = 10;
    //! Turns kept for each character.
    static const std::int32_t kHistoryLength = 15;
    //! The wide shot's code.
    static const std::int32_t kShotOther = 3001;

    //! Off until the first speech; the stopwatch runs from here.
    explicit Automation(QorvPlayer *player);
    ~Automation();
    Automation(const Automation &) = delete;
    Automation &operator=(const Automation &) = delete;

    //! Keeps the switch and a copy of the type word (which nothing reads).
    void SetCameraAutoswitching(bool on, const CHAR8 *type);
    //! Back to waiting for the first speech with switching off. The turn history, the character
    //! count, the type word and the stopwatch stay.
    void ResetAuto();
    //! The step of one frame.
    void ExecuteAuto();

    //! A random percentage, 0 to 99, from the engine's generator.
    static std::int32_t randomInt();
    //! 1 to 10 as "A" to "J"; false (name untouched) for anything else.
    static bool convertCharNumToName(std::int32_t number, CSTRING &name);
    //! A shot code as its camera's name ("CamA", "CamAB", "CamOTHER"); false (name untouched)
    //! for a code that names no shot.
    static bool convertCameraNumToName(std::int32_t code, CSTRING &name);

private:
    friend class AutomationTestAccess;

    //! The character of a letter index, cast; null when missing.
    Character *CharacterOf(std::int32_t index);
    //! Whether the character can react: it exists and its automatic gestures are on.
    Character *Reacting(std::int32_t index);
    //! A fresh random percentage, logged for the frame.
    std::int32_t DrawPercent();
    //! `who` looks at `at` (when both exist and `who` reacts).
    void LookAt(std::int32_t who, std::int32_t at, bool logged);
    //! `who` nods (when it exists and reacts).
    void Nod(std::int32_t who);
    //! Whether speaker index s is in the current shot.
    bool InShot(std::int32_t s) const;
    //! Sum of a character's turn history (long turns count twice).
    std::int32_t Sum(std::int32_t index) const;

    //! The first run: waits for a speech, then reads the count and starts or turns off.
    void FirstRun();
    void SpeakerChange(std::int32_t speaker, float now);
    void Nods(float now);
    void Gaze(float now);
    void ChangeGaze(std::int32_t target, float now);
    void HoldShot(float now);
    void ChooseShot(float now);

    QorvPlayer *m_player;
    std::int32_t m_characterCount = 0;
    std::int32_t m_history[kMaxCharacters][kHistoryLength] = {};
    CSTRING m_speakerName[4]; //!< S0 the current speaker, S1 the one before, ...
    CSTRING m_scratchName;
    std::int32_t m_speaker[4] = {0, 0, 0, 0};
    std::int32_t m_shotCode = 0;
    CSTRING m_shotName;
    float m_switchProbability = 0.0f;
    float m_turnStart = 0.0f;
    float m_shotStart = 0.0f;
    float m_outOfShot = 0.0f;
    std::int32_t m_gazeTarget = 0;
    float m_gazeStart = 0.0f;
    float m_gazedNod = 0.0f;  //!< the gazed listener's last nod
    float m_othersNod = 0.0f; //!< the other listeners' last nod, shared
    float m_gazeProbability = 0.0f;
    float m_gazedNodProbability = 0.0f;
    float m_othersNodProbability = 0.0f;
    bool m_firstRun = true;
    bool m_valid = true;
    bool m_switching = false;
    CSTRING m_type;
    QorvTimer m_stopwatch;
    AutomationFrame m_frame;
};

} // namespace qorv
