#pragma once
// CConfigDlg: the settings dialog. The editor's font and its line breaking, the skin (used
// from the next start), the conversion of old scripts and what an exported archive holds. The
// main window makes it once and runs it modally for each Settings command; every run starts
// from the values the owner holds, and only OK changes them.
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxComboBox;
class wxRadioButton;
class wxStaticBox;
class wxStaticText;

namespace qorvpl {

//! The editor's character format as the dialog keeps it.
struct EditorFont {
    std::wstring face;   //!< at most 31 characters
    int heightTwips = 0; //!< a point is 20 twips
    bool bold = false;
    bool italic = false;

    bool operator==(const EditorFont &other) const {
        return face == other.face && heightTwips == other.heightTwips && bold == other.bold &&
               italic == other.italic;
    }
};

//! Ids of the dialog's controls.
enum E_CONFIG_ID : int {
    ID_CONFIG_FACE = 1011,
    ID_CONFIG_SIZE = 1022,
    ID_CONFIG_FONT = 1010,
    ID_CONFIG_WRAP = 1021,
    ID_CONFIG_SKIN = 1025,
    ID_CONFIG_SKIN_NOTE = 1145,
    ID_CONFIG_CONVERT = 1029,
    ID_CONFIG_NO_DEFAULT = 1153,
    ID_CONFIG_ALL_DATA = 1154,
};

class CConfigDlg : public wxDialog {
public:
    //! The dialog of `owner`, both fonts set to `font` (the face cut to 31 characters); the
    //! flags are 0 and the skin path empty until the owner sets them.
    CConfigDlg(wxWindow *owner, const EditorFont &font);

    //! Fills the controls from the values (texts, font, ticks, radio pair, skin box), then runs
    //! the dialog; wxID_OK or wxID_CANCEL.
    int ShowModal() override;

    //! skinPath = `path`; the skin name is its last part (after the last "\" or "/").
    void SetSkinPath(const std::wstring &path);
    std::wstring GetSkinPath() const { return m_skinPath; }
    const std::wstring &GetSkinName() const { return m_skinName; }

    //! The font as it stood at the last OK (or at construction).
    const EditorFont &CommittedFont() const { return m_committed; }
    //! The font the font button has chosen in this run.
    const EditorFont &WorkingFont() const { return m_working; }

    // The owner sets these before a run and reads them after OK.
    int wordWrap = 0;      //!< 1: long lines are broken in the editor
    int convert = 0;       //!< 1: old scripts are converted before playing
    int archiveOutput = 0; //!< 0: an archive leaves the default data out; 1: all data

    //! The skin folder of each entry of the skin box, in the box's order.
    const std::vector<std::wstring> &SkinFolders() const { return m_skinFolders; }

    wxStaticText *FaceLabel() const { return m_face; }
    wxStaticText *SizeLabel() const { return m_size; }
    wxButton *FontButton() const { return m_fontButton; }
    wxCheckBox *WrapBox() const { return m_wrap; }
    wxComboBox *SkinBox() const { return m_skinBox; }
    wxCheckBox *ConvertBox() const { return m_convert; }
    wxRadioButton *NoDefaultRadio() const { return m_noDefault; }
    wxRadioButton *AllDataRadio() const { return m_allData; }

private:
    void Initialise();
    void ShowFont(const std::wstring &face, int points);
    //! The skin box from the "skin" folder of the skin table's folder: each sub-folder that
    //! holds a skin.def, by name.
    void FillSkinBox();
    void OnFont(wxCommandEvent &event);
    void OnOk(wxCommandEvent &event);
    void OnCancel(wxCommandEvent &event);

    EditorFont m_working;
    EditorFont m_committed;
    std::wstring m_skinPath;
    std::wstring m_skinName;
    std::vector<std::wstring> m_skinFolders;

    wxStaticText *m_face = nullptr;
    wxStaticText *m_size = nullptr;
    wxButton *m_fontButton = nullptr;
    wxCheckBox *m_wrap = nullptr;
    wxComboBox *m_skinBox = nullptr;
    wxStaticText *m_skinNote = nullptr;
    wxCheckBox *m_convert = nullptr;
    wxRadioButton *m_noDefault = nullptr;
    wxRadioButton *m_allData = nullptr;
    wxButton *m_ok = nullptr;
    wxButton *m_cancel = nullptr;
    // The group boxes with their texts' keys, titled when the dialog opens.
    std::vector<std::pair<wxStaticBox *, int>> m_groups;
};

} // namespace qorvpl
