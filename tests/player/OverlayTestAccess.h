/*
 * Static readers let the tests see the inner fields of a curtain or a watermark through a const
 * reference, with the texture fetched from the object's picture.
 */
#pragma once
// The tests' view into the curtain and the watermark. Not product API.
#include <irrlicht.h>

#include "player/CoverScreen.h"
#include "player/WaterMark.h"

namespace qorv {

class CoverScreenTestAccess {
public:
    static std::int32_t State(const CoverScreen &curtain) { return curtain.m_state; }
    static std::int32_t Alpha(const CoverScreen &curtain) { return curtain.m_alpha; }
    static uINT32 Step(const CoverScreen &curtain) { return curtain.m_step; }
    static irr::video::ITexture *Texture(const CoverScreen &curtain) {
        return curtain.m_picture.GetTexture();
    }
};

class WaterMarkTestAccess {
public:
    static irr::video::ITexture *Texture(const WaterMark &mark) {
        return mark.m_picture.GetTexture();
    }
    // Returns a reference into the mark, so it must not be kept beyond it.
    static const WSTRING &ModuleName(const WaterMark &mark) { return mark.m_moduleName; }
};

} // namespace qorv
