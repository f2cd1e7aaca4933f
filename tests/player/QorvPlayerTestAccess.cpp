// The stage reset that keeps the files a test's stage read, for test programs that play many
// scripts on one stage.
#include "QorvPlayerTestAccess.h"

#include "character/Model.h"
#include "character/MotionCapture.h"
#include "player/Automation.h"
#include "player/HeldLengths.h"
#include "scene/Drawing.h"

namespace qorv {

namespace {

//! Deletes the objects of `list` from place `keep` on.
template <class T> void DeleteFrom(std::vector<T *> &list, std::size_t keep) {
    while (list.size() > keep) {
        delete list.back();
        list.pop_back();
    }
}

//! The drawings' class integer, which only a scene object may set.
struct DrawingLayers : Drawing {
    static void Restart(Drawing &any) {
        void (QorvObject::*set)(std::int32_t) = &DrawingLayers::SetGlobalData;
        (any.*set)(0);
    }
};

} // namespace

void QorvPlayerTestAccess::ResetKeepingFiles(std::size_t models, std::size_t motions) {
    // reset()'s steps in its order, but for the kept files and the object list: emptying the
    // list would leave the kept objects linked to nothing.
    if (player_.m_heldLengths != nullptr)
        player_.m_heldLengths->Clear();
    DeleteFrom(player_.m_models, models);
    player_.deletePropAll();
    player_.deleteSetAll();
    player_.deleteCharacterAll();
    player_.deletePartsAll();
    DeleteFrom(player_.m_motionCaptures, motions);
    // A drawing written without a layer takes the next above the highest so far, a count of
    // the drawings' class that the reset starts again.
    if (player_.m_captionDrawing != nullptr)
        DrawingLayers::Restart(*player_.m_captionDrawing);
    player_.deleteDrawingAll();
    player_.deleteCameraAll();
    player_.deleteLightAll();
    player_.deleteSoundAll();
    player_.deleteMovieAll();
    player_.deleteDirectAll();
    if (player_.m_automation != nullptr)
        player_.m_automation->ResetAuto();
    QorvObject::InitVrate();
    player_.initialize();
}

} // namespace qorv
