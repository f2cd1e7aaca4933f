#pragma once
// qorv::QorvDialogs: the one interface through which the engine shows message boxes and asks
// questions. The engine uses a headless implementation that logs each box and answers its default
// button until a host installs its own (a windowed one, or a scripted one in tests).
#include <cstdint>
#include <functional>

#include "QorvApiExport.h"
#include "QorvApiTypes.h"

namespace qorv {

class CToWMV;

//! The buttons a message box offers.
enum class DialogButtons : std::int32_t { Ok, OkCancel, YesNo, YesNoCancel };

//! The symbol beside the text; Plain shows none. No enumerator is named like a macro of the
//! X11 headers (None, Status, Bool, True, False, Success): hosts include those first.
enum class DialogIcon : std::int32_t { Plain, Information, Warning, Error, Question };

//! The button pressed.
enum class DialogAnswer : std::int32_t { Ok, Cancel, Yes, No };

//! What a file dialog starts with.
struct FileDialogRequest {
    WSTRING caption;  //!< title; empty gives the toolkit's own
    WSTRING folder;   //!< initial folder; empty: the toolkit's choice
    WSTRING fileName; //!< initial name in the name field
    //! Pairs of description and patterns, each part ended by "|", the list ended by "||"
    //! ("Text (*.txt)|*.txt|All (*.*)|*.*||"); patterns of a pair are separated by ";".
    WSTRING filter;
    WSTRING defaultExtension;     //!< added to a saved name without an extension (without ".")
    bool confirmOverwrite = true; //!< saving: ask before replacing an existing file
};

//! The texts of the capturing panel.
struct CapturingTexts {
    WSTRING caption;
    WSTRING saveText;   //!< the button that stops and saves (choice 1)
    WSTRING cancelText; //!< the button that cancels (choice 2)
};

//! A font as the font dialog gives and takes it.
struct FontChoice {
    WSTRING face;
    int pointSize = 0; //!< whole points
    //! The size in tenths of a point; when not 0 it is the size (pointSize then holds its whole
    //! points). A dialog that answers sets both.
    int pointTenths = 0;
    bool bold = false;
    bool italic = false;
};

class QORV_API QorvDialogs {
public:
    QorvDialogs() = default;
    QorvDialogs(const QorvDialogs &) = delete;
    QorvDialogs &operator=(const QorvDialogs &) = delete;
    virtual ~QorvDialogs();

    //! A modal message box; returns the button pressed. `defaultButton` is the one a plain Enter
    //! presses; when it is not among `buttons`, the first of them is.
    virtual DialogAnswer MessageBox(const WSTRING &caption, const WSTRING &text,
                                    DialogButtons buttons, DialogIcon icon,
                                    DialogAnswer defaultButton) = 0;
    //! A yes/no question, with a cancel button when `withCancel`; returns Yes, No or Cancel.
    virtual DialogAnswer AskQuestion(const WSTRING &caption, const WSTRING &question,
                                     bool withCancel, DialogAnswer defaultAnswer) = 0;

    //! A question with two buttons of its own labels: Yes for the first, No for the second,
    //! Cancel when the box is closed otherwise. A host without it answers Cancel.
    virtual DialogAnswer AskChoice(const WSTRING &caption, const WSTRING &question,
                                   const WSTRING &firstLabel, const WSTRING &secondLabel);
    //! The file dialogs: true with the chosen full path, false when cancelled (a host without
    //! them cancels).
    virtual bool OpenFile(const FileDialogRequest &request, WSTRING &path);
    virtual bool SaveFile(const FileDialogRequest &request, WSTRING &path);
    //! The font dialog, starting from `font`; true with the choice in `font`, false when
    //! cancelled (a host without it cancels).
    virtual bool ChooseFont(const WSTRING &caption, FontChoice &font);

    // ---- Capture. A host that shows them on its UI thread marshals the calls there: they may
    // come from any thread, never under the engine mutex. ----

    //! The modal capture settings, read from and written to `capture`: 1 start, 2 cancel, -1
    //! when it cannot be shown. A host without it answers -1 with a warning in the log.
    virtual int CaptureSettings(CToWMV &capture);
    //! Shows the capturing panel, made on first use, beside or below the picture's window
    //! `picture` and never over it (0: centred on the screen), kept above the window that owns
    //! it; a button calls `onChoice` with 1 (stop and save) or 2 (cancel), which stops the
    //! play and ends the capture there (hiding the panel, and encoding for 1).
    virtual void ShowCapturing(const CapturingTexts &texts, std::uintptr_t picture,
                               std::function<void(int)> onChoice);
    virtual void HideCapturing();
    //! Destroys the panel and drops its callback before returning.
    virtual void CloseCapturing();
    //! The encoding's progress: `steps` steps follow, each reported once.
    virtual void ProgressBegin(int steps);
    virtual void ProgressStep();
    virtual void ProgressEnd();
    //! A folder chosen from `current` (preselected when it names one), under `prompt`, with the
    //! window title `title` (empty: the toolkit's own); empty when cancelled (a host without it
    //! cancels).
    virtual WSTRING BrowseFolder(const WSTRING &current, const WSTRING &prompt,
                                 const WSTRING &title);

    //! The installed implementation, else the headless one.
    static QorvDialogs &Get();
    //! Installs a host's implementation (not owned: it must outlive its installation); null
    //! returns to the headless one.
    static void Set(QorvDialogs *dialogs);
};

//! The button a box of `buttons` answers for `wanted`: `wanted` itself when the box has it,
//! else the box's first button.
QORV_API DialogAnswer DefaultAnswerOf(DialogButtons buttons, DialogAnswer wanted);

} // namespace qorv
