/*
 * Keeps an object's name in both widths and converts between them with the object's encoding.
 * SetName stores the given width, then fills the other through ConvertString, which picks the
 * converter from m_encode. The encoding therefore has to be set before the name, as SetTypeEncode
 * leaves stored names alone.
 */
#include "foundation/QorvBase.h"

#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"

namespace qorv {

QorvBase::QorvBase()
    : m_encode(E_TYPE_ENCODE_NONE){QORV_TRY QORV_CATCH("QorvBase::QorvBase()")}

      // Nothing in it can throw, and a destructor must not.
      QorvBase::~QorvBase() {}

void QorvBase::SetTypeEncode(E_TYPE_ENCODE encode) {
    QORV_TRY
    m_encode = encode;
    QORV_CATCH("QorvBase::SetTypeEncode(E_TYPE_ENCODE encode)")
}

bool QorvBase::SetName(const CHAR8 *name) {
    QORV_TRY
    if (!name)
        return false;
    m_nameC = name;
    // Converting into a local leaves m_nameW untouched on failure. After that the narrow name is
    // the new one and the wide name still the former.
    WSTRING wide;
    if (!ConvertString(m_nameC, wide))
        return false;
    m_nameW = wide;
    return true;
    QORV_CATCH("QorvBase::SetName(const CHAR8* name)")
}

bool QorvBase::SetName(const WCS16 *name) {
    QORV_TRY
    if (!name)
        return false;
    m_nameW = name;
    CSTRING narrow;
    if (!ConvertString(m_nameW, narrow))
        return false;
    m_nameC = narrow;
    return true;
    QORV_CATCH("QorvBase::SetName(const WCS16* name)")
}

// Compares in the given width without converting, so the encoding plays no part and a name left
// over from a failed conversion can still match.
bool QorvBase::IsItThisName(const CHAR8 *name) const {
    QORV_TRY
    return name && m_nameC == name;
    QORV_CATCH("QorvBase::IsItThisName(const CHAR8* name)")
}

bool QorvBase::IsItThisName(const WCS16 *name) const {
    QORV_TRY
    return name && m_nameW == name;
    QORV_CATCH("QorvBase::IsItThisName(const WCS16* name)")
}

// E_TYPE_ENCODE_NONE is handled before CodeKindOf, which is asked only for the other values.
bool QorvBase::ConvertString(const WSTRING &input, CSTRING &output) const {
    QORV_TRY
    if (m_encode == E_TYPE_ENCODE_NONE)
        return ConvertWideToSjis(input, output);
    return ConvertWideToMultiByte(input, output, CodeKindOf(m_encode));
    QORV_CATCH("QorvBase::ConvertString(const WSTRING& input, CSTRING& output)")
}

bool QorvBase::ConvertString(const CSTRING &input, WSTRING &output) const {
    QORV_TRY
    if (m_encode == E_TYPE_ENCODE_NONE)
        return ConvertSjisToWide(input, output);
    return ConvertMultiByteToWide(input, output, CodeKindOf(m_encode));
    QORV_CATCH("QorvBase::ConvertString(const CSTRING& input, WSTRING& output)")
}

} // namespace qorv
