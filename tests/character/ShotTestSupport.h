#pragma once
// What the character screen tests and the characters benchmark share: a light grey background
// (230, 230, 230) set by a one-line script, the samples' model files, and unlit drawing.
#include <irrlicht.h>

#include <string>

#include "BinDir.h"
#include "LiveScene.h"
#include "QorvPlayer.h"
#include "foundation/TextEncoding.h"

namespace charactershot {

//! Plays a script that only sets the light background and steps past its start, which resets
//! the scene: what a test adds comes after it. False when the player refuses the script.
inline bool StartLightBackground(scenetest::LiveScene &scene) {
    std::wstring text;
    qorv::ConvertMultiByteToWide("//! QORV Version 3.0, encoding=utf-8\n"
                                 "cgenv:bgcolor(r=0.9, g=0.9, b=0.9)\n",
                                 text, qorv::CODE_KIND_UTF8);
    if (!scene.Player().playScript(&text[0], nullptr, false))
        return false;
    scene.Step(2);
    return true;
}

//! The model file of a sample character (sep30, skin30, ...).
inline std::string SampleModelFile(const std::string &sample) {
    return qorvtest::BinDir() + "/Datafiles/samples/characters/" + sample + "/char.bm";
}

//! Switches lighting on or off for a node and everything under it.
inline void Lighting(irr::scene::ISceneNode *node, bool on) {
    node->setMaterialFlag(irr::video::EMF_LIGHTING, on);
    for (irr::scene::ISceneNode *child : node->getChildren())
        Lighting(child, on);
}

} // namespace charactershot
