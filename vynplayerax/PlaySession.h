#pragma once
// PlaySession: the player window's play record.
#include <string>

namespace vynplayerax {

enum E_PLAY_STATE : int { PLAY_STATE_STOPPED = 0, PLAY_STATE_PLAYING = 1, PLAY_STATE_PAUSED = 2 };
enum E_SCRIPT_KIND : int { SCRIPT_KIND_SCRIPT = 1, SCRIPT_KIND_FIL = 3 };

struct PlaySession {
    int state = PLAY_STATE_STOPPED;
    int loaded = 0;          //!< 1 once a script text has been read
    std::wstring scriptText; //!< as read from the file
    std::wstring source;     //!< the target URL
    int kind = 0;            //!< E_SCRIPT_KIND
    std::wstring playText;   //!< what the engine is given
    int playFromFil = 0;     //!< 1 when playText was converted from a FIL text
    int filLimit = 0;        //!< FIL_RIMIT
    int volume = 0;          //!< SOUND_VOLUME, 0 to 100
    //! Handed to the engine in this order: the script's base URL, the converter's base, the
    //! user's data folder, the module's data folder.
    std::wstring searchFolders[4];
};

} // namespace vynplayerax
