#pragma once
// The player's settings file VynPlayer.ini: creation, reading, writing back, the copy of the
// sample scripts into the user folder, and taking over the settings dialog's result.
#include <functional>
#include <string>

#include "qorvpl/core/PlayerState.h"

namespace qorvpl {

//! Where the program and the user's files live (paths with "/", no trailing "/").
struct SettingsLocations {
    std::wstring programFolder;   //!< the install root: every data file sits beside the program
    std::wstring appDataFolder;   //!< the user's application-data folder
    std::wstring documentsFolder; //!< the user's documents folder

    //! The folders of this system and process.
    static SettingsLocations OfSystem();

    std::wstring SettingsFolder() const { return appDataFolder + L"/VynPlayer"; }
    std::wstring SettingsPath() const { return SettingsFolder() + L"/VynPlayer.ini"; }
    std::wstring UserFolder() const { return documentsFolder + L"/VynPlayer"; }
    std::wstring UserDataFolder() const { return UserFolder() + L"/Datafiles"; }
    std::wstring InstallDataFolder() const { return programFolder + L"/Datafiles"; }
    std::wstring SampleFolder() const { return programFolder + L"/Scripts"; }
};

//! What the settings dialog hands over when it ends with OK.
struct SettingsDialogResult {
    std::wstring skinFolder;
    std::wstring fontFace;
    int fontHeightTwips = 0; //!< the font height in twips (a point is 20)
    bool wrapLines = false;
    bool useConverter = false;
    int bomOutput = 0; //!< 0 or 1
};

//! The editor and engine calls the take-over makes.
class SettingsReceiver {
public:
    virtual ~SettingsReceiver() = default;
    //! Gives the editor its font and word-wrap choice.
    virtual void ApplyEditorFont(const std::wstring &face, int heightTwips, bool wrapLines) = 0;
    //! The engine's switch for converting scripts of language version 2.0.
    virtual void setUseConverter(int use) = 0;
};

class PlayerSettings {
public:
    explicit PlayerSettings(const SettingsLocations &locations);

    const SettingsLocations &Locations() const { return m_locations; }

    //! Makes the folder of the settings file (and its parents) when missing.
    bool MakeSettingsFolder() const;
    //! Creates a missing settings file, then reads every key into `state`.
    void LoadSettings(PlayerState &state) const;
    //! Writes the twelve keys the program changes, in order; the others keep what the file holds.
    void SaveSettings(const PlayerState &state) const;
    //! Copies VynPlayer.ini from the program folder, else writes a UTF-16LE file holding only
    //! "#VynPlayer.ini"; when neither works, the notice STR_ERR_HOME_WRITE with the settings
    //! folder and why (the folder's own failure when it could not be made). False then.
    bool CreateSettingsFile() const;
    //! With SAMPLE_COPY 1, copies the sample scripts into the user folder (never overwriting).
    void CopySampleScripts(const PlayerState &state) const;
    //! Copies a folder tree; existing files stay, links are not followed. False when a part
    //! failed: a file that failed alone is shown (STR_ERR_FILE_COPY); a folder that takes
    //! nothing (a full disk, a read-only or foreign folder) ends the copy with one notice.
    bool CopyFolder(const std::wstring &source, const std::wstring &target) const;
    //! Copies one file; a failure shows STR_ERR_FILE_COPY with both paths, or the folder's
    //! notice when the reason holds for the whole folder.
    bool CopyOneFile(const std::wstring &source, const std::wstring &target) const;
    //! Where the notices go (a folder that takes nothing); without a handler, a warning box.
    //! At most one such notice is given by these settings.
    void SetNoticeHandler(std::function<void(const std::wstring &)> handler);
    //! STRING_PATH made absolute: "/..." and drive forms as they are, anything else in the
    //! program folder; an empty value names "menu.ini".
    std::wstring FullStringPath(const std::wstring &stringPath) const;

private:
    void Notice(const std::wstring &text) const;
    void TellUnwritable(const std::wstring &folder, const std::string &reason) const;

    SettingsLocations m_locations;
    std::function<void(const std::wstring &)> m_notice;
    mutable std::string m_settingsFolderProblem; // why MakeSettingsFolder failed
    mutable bool m_homeTold = false;
};

//! Takes the settings dialog's result over: editor font and wrapping, skin, font, conversion
//! (handed to the engine) and archive choice.
void TakeOverSettings(const SettingsDialogResult &result, PlayerState &state,
                      SettingsReceiver &receiver);

} // namespace qorvpl
