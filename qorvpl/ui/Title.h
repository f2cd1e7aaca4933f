#pragma once
// CTitle: one skin picture at its skin place; its pure-blue pixels show the background.
#include <wx/image.h>

#include "qorvpl/core/SkinImage.h"
#include "qorvpl/ui/SkinWindow.h"

namespace qorvpl {

class CTitle : public SkinWindow {
public:
    CTitle(wxWindow *parent, wxWindowID id);

    //! Loads the entry's image, moves the window to the entry's place with the image's size
    //! and stores that size in the entry. Throws Exception "It failed in loading [%s]." when
    //! the image cannot be read.
    void LoadSkinImage(SkinImage &entry);

    bool AcceptsFocus() const override { return false; }

protected:
    void PaintOn(wxImage &canvas) override;

private:
    wxImage m_image;
};

} // namespace qorvpl
