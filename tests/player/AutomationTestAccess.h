#pragma once
// The tests' and the trace tool's view into the camera director's fields. Not product API.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "player/Automation.h"

namespace qorv {

class AutomationTestAccess {
public:
    explicit AutomationTestAccess(Automation &director) : d_(director) {}

    //! Speaker k (0 the current one, 1 the one before, ...): its index and its name.
    std::int32_t Speaker(int k) const { return d_.m_speaker[k]; }
    const std::string &SpeakerName(int k) const { return d_.m_speakerName[k]; }
    std::int32_t ShotCode() const { return d_.m_shotCode; }
    const std::string &ShotName() const { return d_.m_shotName; }
    std::int32_t GazeTarget() const { return d_.m_gazeTarget; }
    std::int32_t CharacterCount() const { return d_.m_characterCount; }
    //! Entry k of the turn history of character index (1 to 10).
    std::int32_t History(std::int32_t index, int k) const { return d_.m_history[index - 1][k]; }
    float TurnStart() const { return d_.m_turnStart; }
    float ShotStart() const { return d_.m_shotStart; }
    float OutOfShot() const { return d_.m_outOfShot; }
    float GazeStart() const { return d_.m_gazeStart; }
    float GazedNod() const { return d_.m_gazedNod; }
    float OthersNod() const { return d_.m_othersNod; }
    bool FirstRun() const { return d_.m_firstRun; }
    bool Valid() const { return d_.m_valid; }
    bool Switching() const { return d_.m_switching; }
    const std::string &Type() const { return d_.m_type; }
    //! The stopwatch reading now.
    float Now() const { return d_.m_stopwatch.GetTime(); }
    //! What the last ExecuteAuto did.
    const AutomationFrame &Frame() const { return d_.m_frame; }

    //! The last step as one trace line: the clock, the speakers S0..S3, the shot (code and
    //! camera), the gaze target, the new looks, the nods, every percentage drawn, and what
    //! happened (start, off, speaker, shot, gaze). "-" stands for none.
    std::string Line() const {
        const AutomationFrame &frame = Frame();
        std::vector<std::string> speakers, looks, nods, draws, events;
        for (int k = 0; k < 4; ++k) {
            speakers.push_back(Letter(Speaker(k)));
        }
        for (const auto &look : frame.looks) {
            looks.push_back(Letter(look.who) + ">" + Letter(look.at));
        }
        for (std::int32_t nod : frame.nods) {
            nods.push_back(Letter(nod));
        }
        for (std::int32_t r : frame.draws) {
            draws.push_back(std::to_string(r));
        }
        const struct {
            bool on;
            const char *word;
        } happened[] = {{frame.started, "start"},
                        {frame.turnedOff, "off"},
                        {frame.speakerChanged, "speaker"},
                        {frame.shotChosen, "shot"},
                        {frame.gazeChanged, "gaze"}};
        for (const auto &event : happened) {
            if (event.on) {
                events.push_back(event.word);
            }
        }
        char now[32];
        std::snprintf(now, sizeof now, "%.3f", static_cast<double>(Now()));
        const std::string shot =
            ShotCode() == 0 ? std::string("-") : std::to_string(ShotCode()) + ":" + ShotName();
        return "director T=" + std::string(now) + " S=" + List(speakers) + " shot=" + shot +
               " gaze=" + Letter(GazeTarget()) + " looks=" + List(looks) + " nods=" + List(nods) +
               " r=" + List(draws) + " do=" + List(events);
    }

private:
    static std::string Letter(std::int32_t index) {
        std::string name;
        return Automation::convertCharNumToName(index, name) ? name : "-";
    }
    static std::string List(const std::vector<std::string> &items) {
        std::string text;
        for (const std::string &item : items) {
            text += (text.empty() ? "" : ",") + item;
        }
        return text.empty() ? std::string("-") : text;
    }

    Automation &d_;
};

} // namespace qorv
