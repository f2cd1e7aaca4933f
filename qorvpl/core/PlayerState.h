#pragma once
// PlayerState: the main window's record of the play, the current script and every setting of
// VynPlayer.ini.
#include <string>
#include <utility>
#include <vector>

namespace qorvpl {

class PlayerState {
public:
    PlayerState();

    //! The reset of a new script: play and script state cleared, settings and the two data
    //! folders kept (a play after New still finds its data files).
    void Reset();

    //! The search folders for the engine: scriptFolder, every converter folder, userDataFolder,
    //! installDataFolder and a null entry. Valid until the next build.
    const wchar_t *const *BuildSearchList();

    const std::wstring &GetSourceText() const { return sourceText; }
    void SetSourceText(std::wstring text) { sourceText = std::move(text); }
    const std::wstring &GetDisplayName() const { return displayName; }
    void SetDisplayName(const std::wstring &text) { displayName = text; }
    const std::wstring &GetSourcePath() const { return sourcePath; }
    void SetSourcePath(const std::wstring &text) { sourcePath = text; }
    const std::wstring &GetPlayText() const { return playText; }
    //! Also sets playTextSet; `fromFil` tells that the text is a FIL text's conversion.
    void SetPlayText(std::wstring text, bool fromFil) {
        playText = std::move(text);
        playTextSet = 1;
        playTextFromFil = fromFil ? 1 : 0;
    }
    const std::wstring &GetFontName() const { return fontName; }
    void SetFontName(const std::wstring &text) { fontName = text; }
    const std::wstring &GetSkinPath() const { return skinPath; }
    void SetSkinPath(const std::wstring &text) { skinPath = text; }
    const std::wstring &GetFileOpenPath() const { return fileOpenPath; }
    void SetFileOpenPath(const std::wstring &text) { fileOpenPath = text; }
    const std::wstring &GetStringPath() const { return stringPath; }
    void SetStringPath(const std::wstring &text) { stringPath = text; }
    const std::wstring &GetStringPathFull() const { return stringPathFull; }
    void SetStringPathFull(const std::wstring &text) { stringPathFull = text; }
    const std::wstring &GetCheckUrl() const { return checkUrl; }
    void SetCheckUrl(const std::wstring &text) { checkUrl = text; }
    const std::wstring &GetOnlineUrl() const { return onlineUrl; }
    void SetOnlineUrl(const std::wstring &text) { onlineUrl = text; }

    int playState = 0; //!< 0 stopped, 1 playing, 2 paused
    int scriptReady = 0;
    int fromFile = 0;
    int fromUrl = 0;
    int scriptKind = 1; //!< 1 script of the language, 3 FIL text
    int repeat = 0;
    int playTextSet = 0;
    int playTextFromFil = 0; //!< 1 when playText was converted from a FIL text
    int qorvConvert = 0;
    int filLimit = 0;
    int soundVolume = 0;
    int soundMute = 0;
    int checkFlag = 0;
    int sampleCopy = 0;
    int fontSize = 0;
    int editReturn = 0;
    int editShow = 0;
    int bomOutput = 0;
    std::wstring scriptFolder;
    std::vector<std::wstring> converterFolders;
    std::wstring userDataFolder;
    std::wstring installDataFolder;

private:
    std::wstring sourceText;
    std::wstring displayName;
    std::wstring sourcePath;
    std::wstring playText;
    std::wstring checkUrl;
    std::wstring onlineUrl;
    std::wstring fileOpenPath;
    std::wstring skinPath;
    std::wstring stringPathFull;
    std::wstring stringPath;
    std::wstring fontName;
    std::vector<std::wstring> searchFolders;
    std::vector<const wchar_t *> searchList;
};

} // namespace qorvpl
