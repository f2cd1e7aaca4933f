#pragma once
// CMode: the editor's two-picture indicator: the first picture while its mode is set, else the
// second. Pure-blue pixels show what lies beneath.
#include <wx/image.h>

#include "frontend/core/SkinImage.h"
#include "frontend/ui/SkinWindow.h"

namespace qorvpl {

class CMode : public SkinWindow {
public:
    CMode(wxWindow *parent, wxWindowID id);

    //! Loads both images, moves the window to the entry's place with the second image's size
    //! and stores that size in the entry. Throws Exception "It failed in loading [%s]." when
    //! an image cannot be read.
    void LoadSkinImages(SkinImage &entry);

    //! Sets the mode and repaints.
    void SetMode(bool mode);
    bool GetMode() const { return m_mode; }

    bool AcceptsFocus() const override { return false; }

protected:
    void PaintOn(wxImage &canvas) override;

private:
    wxImage m_first;
    wxImage m_second;
    bool m_mode = false;
};

} // namespace qorvpl
