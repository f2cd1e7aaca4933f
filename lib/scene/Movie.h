#pragma once
// TEMPORARY: the movie kind with only what the object registry and the frame loop call; the
// movie object replaces this file.
#include <string>
#include <vector>

#include "scene/QorvObject.h"

namespace qorv {

class Movie : public QorvObject {
public:
    //! A movie of class 9; it plays nothing yet.
    explicit Movie(const QorvObjectArgument &argument);
    ~Movie() override;

    //! The 2-D pass of the frame; nothing to draw yet.
    void Draw() {}

    // TEMPORARY: the commands of the dispatcher. Nothing plays: each command records its name
    // and arguments as one text (read by the dispatch tests) and fails; the handshakes are
    // stored; no play runs, so none holds a line; no file is loaded, so a frame count is
    // 0 seconds.
    bool Open(const CHAR8 *fileName);
    bool Play(FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat, bool skipscript);
    bool PlayFile(const CHAR8 *fileName, FLOAT32 from, FLOAT32 to, FLOAT32 speed, uINT32 repeat,
                  bool skipscript);
    bool Stop();
    bool Pause();
    bool Resume();
    bool Goto(FLOAT32 time);
    void SetPlayAsync(bool waitSetting, FLOAT32 time);
    void SetPlayFileAsync(bool waitSetting, FLOAT32 time);
    bool GetPlayAsync() const { return m_playAsync; }
    bool GetPlayFileAsync() const { return m_playFileAsync; }
    bool IsWaitingStatePlay() const { return false; }
    bool IsWaitingStatePlayFile() const { return false; }
    FLOAT32 GetTimeFromNumberOfFrames(FLOAT32) const { return 0.0f; }
    const std::vector<std::string> &GetCommandRecord() const { return m_record; }

private:
    void Record(const std::string &command);
    bool m_playAsync = false;
    bool m_playFileAsync = false;
    std::vector<std::string> m_record;
};

} // namespace qorv
