#include "player/WaterMark.h"

#include <cstddef>

#include "QorvDialogs.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "player/EngineResources.h"
#include "platform/ModuleResource.h"

namespace qorv {

const CHAR8 *const WaterMark::kResourceType = "BITMAPFILE";

namespace {

const WCS16 *const kModuleName = L"libqorvcoreC.so";
const CHAR8 *const kTextureName = "watermark.bmp";
// Only the mark itself: the rest of the picture is padding.
constexpr uINT32 kSourceWidth = 85;
constexpr uINT32 kSourceHeight = 45;
constexpr uINT32 kAlpha = 128;

} // namespace

WaterMark::WaterMark() {
    QORV_TRY
    m_moduleName = kModuleName;
    std::size_t size = 0;
    const void *data =
        platform::FindModuleResource(EngineResources(), kResourceType, kResourceId, size);
    if (data == nullptr) {
        QorvDialogs::Get().MessageBox(L"Vyn core engine",
                                      L"ウォーターマークの読み込みに失敗しました。",
                                      DialogButtons::Ok, DialogIcon::Error, DialogAnswer::Ok);
        size = 0;
    } else {
        // The driver reads the picture from this memory and does not keep or change it.
        m_picture.SetTextureFromData(const_cast<void *>(data), static_cast<uLONG32>(size),
                                     kTextureName, true);
    }
    if (m_picture.GetTexture() == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_WATERMARK, 1), "%s",
                                Log::GetMessageString(E_VYN_CLASS_WATERMARK, 1));
    }
    QORV_CATCH("WaterMark::WaterMark()")
}

// The texture belongs to the driver's cache, which the device empties when it closes.
WaterMark::~WaterMark() = default;

bool WaterMark::Draw() {
    QORV_TRY
    // Without a texture the helper would darken the whole frame instead.
    if (m_picture.GetTexture() == nullptr) {
        return false;
    }
    return m_picture.Draw(false, true, kAlpha, kSourceWidth, kSourceHeight, 0, 0);
    QORV_CATCH("WaterMark::Draw()")
}

} // namespace qorv
