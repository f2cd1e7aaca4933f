#pragma once
// EditorOwner: what the script editor asks of the window that owns it (the main player
// window; a harness in the tests).
#include <string>

class wxWindow;

namespace qorvpl {

class EditorOwner {
public:
    virtual ~EditorOwner() = default;

    //! Plays the script from line `startLine` to `endLine` (-1: to the end), both 0-based.
    virtual void PlayRange(int startLine, int endLine) = 0;
    //! Runs the filter selection, which writes the chosen name back through SetFilterName.
    virtual void SelectFilter() = 0;
    //! Shows the help of the plug-in `name`.
    virtual void ShowPluginHelp(const std::wstring &name) = 0;
    //! Opens a file dropped on the editor.
    virtual void OpenDroppedFile(const std::wstring &path) = 0;
    //! Saves the script: to its file when it came from one (not from a URL), else through
    //! save-as.
    virtual void SaveScript() = 0;
    //! The window that stays docked to the editor's left edge; null: none.
    virtual wxWindow *DockedWindow() = 0;
};

} // namespace qorvpl
