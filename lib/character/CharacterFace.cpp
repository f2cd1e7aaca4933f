// The face of a character: the expression weight and the blink of the frame, then the face
// update that morphs the face parts toward the expression, lip-syncs the mouth and shows the
// eyes closed or open; and the character's four voice operations.
#include <cmath>

#include "speech/Voice.h"
#include "character/Character.h"
#include "character/FaceShapes.h"
#include "character/Model.h"
#include "foundation/SysRuntime.h"

namespace qorv {

namespace {

// The general parts whose shown node and hidden working copy take turns at each expression.
const CHAR8 *const kMorphableParts[] = {"eyebrow",   "eyebrowL", "eyebrowR", "l_eyebrow",
                                        "r_eyebrow", "ear",      "earL",     "earR"};

// The match is exact, so a key such as "mouth" or "eyebrowL_x" is left out. Both the node swap and
// the blend filter with it and so cover the same parts.
bool IsMorphablePart(const CSTRING &key) {
    for (const CHAR8 *part : kMorphableParts) {
        if (key == part)
            return true;
    }
    return false;
}

// Expression key words by expression type (angry 3 before sad 4, unlike the key table).
const CHAR8 *const kExpressionByType[13] = {
    "expression_neutral", "expression_happy",    "expression_fear",    "expression_angry",
    "expression_sad",     "expression_surprise", "expression_disgust", "expression_hatena",
    "expression_komatta", "expression_maitta",   "expression_laugh",   "expression_cool",
    "expression_kiai"};

// Stopwatches of the blink: the open phase and the closed phase.
const int kBlinkOpenTimer = 1;
const int kBlinkClosedTimer = 2;

irr::scene::ISceneNode *Find(const std::map<CSTRING, irr::scene::ISceneNode *> &table,
                             const CSTRING &key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
}

irr::scene::IMesh *MeshOf(irr::scene::ISceneNode *node) {
    return FaceShapes::MeshOf(node);
}

} // namespace

// Works on records and manData alone; no mesh is touched here. faceMophing reads the weight, the
// type and the eye state it leaves behind, so it needs to run first in a frame.
void Character::calcexpression() {
    ExpressionData &expression = actions.expression;
    if (expression.request) {
        expression.request = 0;
        expression.running = 1;
        // The weight restarts at 0 even when a former expression is still on its way, because the
        // blend then measures from a new start shape.
        manData.expressionDegree = 0.0f;
        manData.expressionType = expression.type;
        expressionSet = 1;
    }
    if (expression.running == 1) {
        // Each frame covers a share k of what is left, so the weight slows as it nears the degree:
        // with degree 1 and k 0.5 it goes 0, 0.5, 0.75. The cap at 1 keeps a slow frame from
        // overshooting.
        const float k = std::fmin(expression.speed * frameTime * 0.06f, 1.0f);
        const float d = expression.degree - manData.expressionDegree;
        manData.expressionDegree += d * k;
        // d is the gap before this frame's move. With k at 1 the weight arrives in one frame, but
        // running ends in the next, which finds d at 0.
        if (std::fabs(d) < 0.01f)
            expression.running = 0;
    }

    BlinkData &blink = actions.blink;
    QorvTimer &openPhase = expressionTimers[kBlinkOpenTimer];
    QorvTimer &closedPhase = expressionTimers[kBlinkClosedTimer];
    // Switching on or off first opens the eyes and drops a closing that is due, so a blink
    // switched off while the eyes are shut does not leave them shut.
    if (blink.request) {
        blink.request = 0;
        blink.closingDue = 0;
        blink.closed = 0;
        manData.eyesClosed = 0;
        if (blink.switchOn) {
            blink.running = 1;
            openPhase.Reset();
            blink.threshold = SysRandUnit();
        } else {
            blink.running = 0;
        }
    }
    if (blink.running != 1)
        return;
    // The eyes close after a time spread evenly over 0 to twice the interval; without an
    // interval they stay open.
    if (blink.closed == 0 && blink.interval > 0.0f) {
        const float interval = blink.interval;
        // This reduces to time / (2 * interval). With interval 4 and threshold 0.25 the eyes close
        // just after time 2. The test for an interval above 0 also keeps the division valid.
        const float p = ((openPhase.GetTime() - interval) / interval + 1.0f) * 0.5f;
        if (p > blink.threshold)
            blink.closingDue = 1;
    }
    if (blink.closingDue) {
        blink.closingDue = 0;
        blink.closed = 1;
        closedPhase.Reset();
        manData.eyesClosed = 1;
    }
    // The open phase restarts only here, so the time spent closed does not count towards the next
    // blink, and each blink gets its own threshold.
    if (blink.closed == 1 && closedPhase.GetTime() > blink.closedTime) {
        blink.closed = 0;
        blink.threshold = SysRandUnit();
        openPhase.Reset();
        manData.eyesClosed = 0;
    }
}

bool Character::HasExpression(E_CHARACTER_EXPRESSION_TYPE type) const {
    if (!model)
        return false;
    // Neutral needs no entry in the description. The range test below must stay ahead of the
    // look-up, since the type indexes a table of 13 names.
    if (type == E_CHARACTER_EXPRESSION_TYPE_NEUTRAL)
        return true;
    if (type < 0 || type >= 13)
        return false;
    return model->description.expressions.count(kExpressionByType[type]) != 0;
}

void Character::faceMophing() {
    if (!model)
        return;
    const CSTRING &mode = model->description.faceAnimation;
    if (mode != "expression" && mode != "expression_onin")
        return;
    ExpressionData &expression = actions.expression;
    // The swap happens once per change and before the blend, which writes into the nodes the swap
    // has just brought in. A type outside the table keeps the former expression name.
    if (expression.change) {
        expression.change = 0;
        expressionChanging = true;
        if (manData.expressionType >= 0 && manData.expressionType < 13)
            expressionName = kExpressionByType[manData.expressionType];
        swapExpressionStart();
    }
    if (expressionChanging) {
        blendExpression();
        // Cleared after the blend of the frame in which the expression ends, which so lands
        // on the final weight.
        if (expression.running == 0)
            expressionChanging = false;
    }
    showMouthAndEyes();
}

// Exchanges node pointers instead of copying vertices. A change halfway through a morph, say at
// weight 0.4, therefore starts from the half-morphed shape and does not jump.
void Character::swapExpressionStart() {
    // The shape shown so far becomes the start of the blend; the former start is shown.
    for (auto &entry : headPartNodes) {
        if (!IsMorphablePart(entry.first))
            continue;
        const auto shown = partsNodes.find(entry.first);
        if (shown == partsNodes.end())
            continue;
        std::swap(entry.second, shown->second);
        if (shown->second)
            shown->second->setVisible(true);
        if (entry.second)
            entry.second->setVisible(false);
    }
    if (mouthPartName.empty())
        return;
    // The mouth's working nodes are members of a narrower type than the table's nodes, so the type
    // is checked before the cast. If the check fails, the pair stays as it was.
    const auto swapWorking = [&](irr::scene::IAnimatedMeshSceneNode *&working, const CSTRING &key) {
        const auto start = headPartNodes.find(key);
        if (start == headPartNodes.end() || !start->second ||
            start->second->getType() != irr::scene::ESNT_ANIMATED_MESH)
            return;
        irr::scene::ISceneNode *former = working;
        working = static_cast<irr::scene::IAnimatedMeshSceneNode *>(start->second);
        start->second = former;
    };
    swapWorking(mouthCloseNode, mouthCloseKey);
    swapWorking(mouthOpenNode, mouthOpenKey);
}

// Each blend takes the destination, the start shape, the expression's shape and the weight. An
// expression without nodes of its own uses the empty table, so every target is looked up as null.
void Character::blendExpression() {
    const float w = manData.expressionDegree;
    static const std::map<CSTRING, irr::scene::ISceneNode *> kNone;
    const auto targets = expressionPartNodes.find(expressionName);
    const auto &target = targets == expressionPartNodes.end() ? kNone : targets->second;
    for (const auto &entry : headPartNodes) {
        if (IsMorphablePart(entry.first)) {
            FaceShapes::Blend(MeshOf(Find(partsNodes, entry.first)), MeshOf(entry.second),
                              MeshOf(Find(target, entry.first)), w);
        }
    }
    // These blends fill the closed and open mouth shapes, not the shown mouth; showMouthAndEyes
    // mixes the two afterwards and so has to come second.
    if (!mouthPartName.empty()) {
        FaceShapes::Blend(MeshOf(mouthCloseNode), MeshOf(Find(headPartNodes, mouthCloseKey)),
                          MeshOf(Find(target, "mouth_close")), w);
        FaceShapes::Blend(MeshOf(mouthOpenNode), MeshOf(Find(headPartNodes, mouthOpenKey)),
                          MeshOf(Find(target, "mouth_open")), w);
    }
    if (eyePartName.empty())
        return;
    const CSTRING &n = eyePartName;
    if (!eyesPaired) {
        FaceShapes::Blend(MeshOf(eyeCloseNodes[0]), MeshOf(Find(headPartNodes, eyeCloseKey)),
                          MeshOf(Find(target, n + "_close")), w);
        FaceShapes::Blend(MeshOf(eyeOpenNodes[0]), MeshOf(Find(headPartNodes, eyeOpenKey)),
                          MeshOf(Find(target, n + "_open")), w);
        return;
    }
    const CHAR8 *sides[3] = {nullptr, "L", "R"};
    // Slot 0 belongs to the unpaired eye, so sides start at 1. For a part named "eye", the left
    // closed shape starts from "eyeLC" and goes to "eyeL_close".
    for (int s = 1; s <= 2; ++s) {
        FaceShapes::Blend(MeshOf(eyeCloseNodes[s]), MeshOf(Find(headPartNodes, n + sides[s] + "C")),
                          MeshOf(Find(target, n + sides[s] + "_close")), w);
        FaceShapes::Blend(MeshOf(eyeOpenNodes[s]), MeshOf(Find(headPartNodes, n + sides[s] + "O")),
                          MeshOf(Find(target, n + sides[s] + "_open")), w);
    }
}

// Runs also when no expression is changing, because speech and blinking move the mouth and eyes on
// their own.
void Character::showMouthAndEyes() {
    // The mouth opens by the frame's level; the eyes show closed or open.
    if (!mouthPartName.empty()) {
        // composemove sums this level from lip-sync and mouth opening, for example 0.3 + 0.2 =
        // 0.5, and it is passed on without a clamp.
        FaceShapes::Blend(MeshOf(Find(partsNodes, mouthPartName)), MeshOf(mouthCloseNode),
                          MeshOf(mouthOpenNode), manData.mouthOpen);
    }
    if (eyePartName.empty())
        return;
    const bool closed = manData.eyesClosed == 1;
    if (!eyesPaired) {
        // The eye shape is copied whole, so a blink has no in-between shapes.
        FaceShapes::Copy(MeshOf(Find(partsNodes, eyePartName)),
                         MeshOf(closed ? eyeCloseNodes[0] : eyeOpenNodes[0]));
        return;
    }
    FaceShapes::Copy(MeshOf(Find(partsNodes, "l_" + eyePartName)),
                     MeshOf(closed ? eyeCloseNodes[1] : eyeOpenNodes[1]));
    FaceShapes::Copy(MeshOf(Find(partsNodes, "r_" + eyePartName)),
                     MeshOf(closed ? eyeCloseNodes[2] : eyeOpenNodes[2]));
}

bool Character::GetStatusSpeaking() const {
    return voice != nullptr && voice->GetStatus();
}

// False means either that there is no voice or that the voice itself returned false; the caller
// cannot tell which. Pause and Resume work the same way.
bool Character::Stop() {
    return voice != nullptr && voice->StopVoice();
}

bool Character::Pause() {
    return voice != nullptr && voice->PauseVoice();
}

bool Character::Resume() {
    return voice != nullptr && voice->ResumeVoice();
}

} // namespace qorv
