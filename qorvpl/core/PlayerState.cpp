/*
 * Clears the per-script part of the player's state and builds the engine's null-terminated folder
 * list, whose entries point into strings the object keeps.
 */
#include "qorvpl/core/PlayerState.h"

namespace qorvpl {

PlayerState::PlayerState() = default;

void PlayerState::Reset() {
    playState = 0;
    scriptReady = 0;
    fromFile = 0;
    fromUrl = 0;
    repeat = 0;
    playTextSet = 0;
    playTextFromFil = 0;
    scriptKind = 1;
    sourceText.clear();
    displayName.clear();
    sourcePath.clear();
    playText.clear();
    scriptFolder.clear();
    converterFolders.clear();
}

const wchar_t *const *PlayerState::BuildSearchList() {
    searchFolders.clear();
    searchFolders.push_back(scriptFolder);
    searchFolders.insert(searchFolders.end(), converterFolders.begin(), converterFolders.end());
    searchFolders.push_back(userDataFolder);
    searchFolders.push_back(installDataFolder);
    // The pointers are taken only after the last push_back: a reallocation of searchFolders would
    // move the strings and leave them dangling.
    searchList.clear();
    for (const std::wstring &folder : searchFolders)
        searchList.push_back(folder.c_str());
    searchList.push_back(nullptr);
    return searchList.data();
}

} // namespace qorvpl
