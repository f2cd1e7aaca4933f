#pragma once
// The property frame: a modal dialog titled with the object's type name, one tab per property
// page (captioned with the page's caption), OK and Cancel.
#include "platform/component/Unknown.h"
#include <string>

namespace qorv {
namespace component {

class PropertyFrame {
public:
    //! Shows the frame for `object` (its SpecifyPropertyPages) until closed; OK applies every
    //! page. S_OK, or the failure of making the pages; E_FAIL without the toolkit.
    static int32_t ShowModal(Unknown *object, const std::wstring &title);
};

} // namespace component
} // namespace qorv
