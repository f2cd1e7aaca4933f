#pragma once
// The common base of the engine's named objects: a name in both widths and the encoding in which
// the object's narrow texts are read.
#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class QORV_API QorvBase {
public:
    //! Encoding -1 (read as Shift-JIS), both names empty.
    QorvBase();
    virtual ~QorvBase();

    E_TYPE_ENCODE GetTypeEncode() const { return m_encode; }
    //! Sets the encoding; the stored names are not converted again.
    void SetTypeEncode(E_TYPE_ENCODE encode);

    //! The stored names (empty texts when none was set).
    const CHAR8 *GetNameC() const { return m_nameC.c_str(); }
    const WCS16 *GetNameW() const { return m_nameW.c_str(); }

    //! Stores the name in its own width and its conversion in the other; false for null (nothing
    //! changes) or a failed conversion (the given width stays stored).
    bool SetName(const CHAR8 *name);
    bool SetName(const WCS16 *name);

    //! True when the name equals the stored name of the same width (exact, with case).
    bool IsItThisName(const CHAR8 *name) const;
    bool IsItThisName(const WCS16 *name) const;

    //! Converts with the object's encoding: -1 and 0 as Shift-JIS, every other value as UTF-8.
    bool ConvertString(const WSTRING &input, CSTRING &output) const;
    bool ConvertString(const CSTRING &input, WSTRING &output) const;

private:
    E_TYPE_ENCODE m_encode;
    CSTRING m_nameC;
    WSTRING m_nameW;
};

} // namespace qorv
