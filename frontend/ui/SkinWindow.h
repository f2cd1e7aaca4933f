#pragma once
// SkinWindow: the base of the skinned controls. Each paints itself whole: the slice of the
// main window's background image under it, then its own pictures, whose pure-blue pixels
// leave that slice showing (GTK has no transparent child windows to do it for us).
#include <string>

#include <wx/control.h>
#include <wx/image.h>

#include "frontend/core/SkinImage.h"

namespace qorvpl {

//! Reads an image file of a skin (any format wxWidgets reads) through the path layer, so that
//! "\" separators and another case still find it; false when it cannot be read.
bool LoadSkinPicture(const std::wstring &path, wxImage &image);

//! Draws `picture` onto `target` with its top-left at (x, y); pure-blue pixels are skipped.
void DrawKeyed(wxImage &target, const wxImage &picture, int x, int y);

class SkinWindow : public wxControl {
public:
    SkinWindow(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size,
               long style = 0);

    //! The image that fills the parent's client area beneath this window (the main window's
    //! skin background); without one the parent's background colour is used.
    virtual void SetBackdrop(const wxImage &parentBackground);

    //! What lies under the window at its current place, as large as the window.
    wxImage Backdrop() const;

protected:
    //! Draws the window's own pictures over `canvas`, which holds the backdrop already.
    virtual void PaintOn(wxImage &canvas) = 0;

    //! The composed picture, as painted.
    wxImage Compose();

private:
    void OnPaint(wxPaintEvent &event);

    wxImage m_parentBackground;
};

//! A skin window that shows one picture whole at its skin place (title, slider track and
//! thumb).
class SkinPicture : public SkinWindow {
public:
    //! `source` names the module in the exception a failed load raises.
    SkinPicture(wxWindow *parent, wxWindowID id, const wchar_t *source);

    //! Loads the entry's image, moves the window to the entry's place with the image's size
    //! and stores that size in the entry. Throws Exception "It failed in loading [%s]." when
    //! the image cannot be read.
    virtual void LoadSkinImage(SkinImage &entry);
    //! The same with the picture already decoded (the control's embedded ones).
    virtual void SetSkinImage(SkinImage &entry, const wxImage &image);

    const wxImage &Picture() const { return m_image; }
    bool AcceptsFocus() const override { return false; }

protected:
    void PaintOn(wxImage &canvas) override;

private:
    const wchar_t *m_source;
    wxImage m_image;
};

} // namespace qorvpl
