#pragma once
// CLogDlg: the engine's log shown in a window of the program's own, in the editor's control,
// read-only. The log is written in Shift-JIS; the window shows it decoded, so that it reads the
// same on every machine, with or without a desktop program for text.
#include <string>

#include <wx/frame.h>

namespace qorvpl {

class CQorvEditor;

class CLogDlg : public wxFrame {
public:
    explicit CLogDlg(wxWindow *parent);

    //! Shows the log file at `path` decoded, the caret at its end, and raises the window; false
    //! (the window unchanged) when the file cannot be read.
    bool ShowFile(const std::wstring &path);
    //! The log file's bytes decoded from Shift-JIS into UTF-8 (bytes that are no Shift-JIS
    //! become the replacement mark); false when the file cannot be read.
    static bool ReadDecoded(const std::wstring &path, std::string &utf8);

    CQorvEditor *Editor() const { return m_editor; }

private:
    CQorvEditor *m_editor = nullptr;
};

} // namespace qorvpl
