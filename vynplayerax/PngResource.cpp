#include "vynplayerax/PngResource.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace vynplayerax {

bool LoadPngResource(unsigned int id, wxImage &image) {
    std::size_t size = 0;
    const void *bytes = qorv::platform::FindModuleResource(ControlResources(), "png", id, size);
    if (!bytes || size == 0)
        return false;
    // A host with a toolkit of its own may not have registered the PNG reader.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet; // a broken picture is the caller's failure, never a box of its own
    wxMemoryInputStream stream(bytes, size);
    wxImage decoded;
    if (!decoded.LoadFile(stream, wxBITMAP_TYPE_PNG) || !decoded.IsOk())
        return false;
    image = decoded;
    return true;
}

} // namespace vynplayerax
