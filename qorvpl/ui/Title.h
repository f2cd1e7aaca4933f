#pragma once
// CTitle: one skin picture at its skin place; its pure-blue pixels show the background.
#include "frontend/ui/SkinWindow.h"

namespace qorvpl {

class CTitle : public SkinPicture {
public:
    CTitle(wxWindow *parent, wxWindowID id) : SkinPicture(parent, id, L"Title") {}
};

} // namespace qorvpl
