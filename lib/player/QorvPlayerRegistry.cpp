// The player's object registry: making, finding and deleting scene objects by kind, the default
// objects, cameras and sets.
#include "scene/IrrlichtHeaders.h"

#include <cstring>

#include "QorvPlayer.h"
#include "player/HeldLengths.h"
#include "sound/Sound.h"
#include "character/Character.h"
#include "character/Model.h"
#include "character/MotionCapture.h"
#include "character/Parts.h"
#include "foundation/CaughtCall.h"
#include "foundation/ExclusiveAccess.h"
#include "foundation/Log.h"
#include "player/Automation.h"
#include "player/CommandReader.h"
#include "player/DirectCommand.h"
#include "scene/QorvObject.h"
#include "scene/Camera.h"
#include "scene/Drawing.h"
#include "scene/Light.h"
#include "scene/Movie.h"
#include "scene/Prop.h"
#include "scene/Set.h"
#include "script/Doit.h"

namespace qorv {

namespace {

//! The first object of the list with that exact name; null entries are skipped.
template <class T> T *FindByName(const std::vector<T *> &list, const CHAR8 *name) {
    // A null name finds nothing, and no object is asked to compare itself with it.
    if (name == nullptr) {
        return nullptr;
    }
    // The add methods append, so of two objects with the same name the one made first is found and
    // the later one stays hidden behind it.
    for (T *object : list) {
        if (object != nullptr && object->IsItThisName(name)) {
            return object;
        }
    }
    return nullptr;
}

// Frees what the list owns and empties it. Other members that point into the list are not touched
// here, so a caller that has such pointers must null them itself.
template <class T> void DeleteAll(std::vector<T *> &list) {
    for (T *object : list) {
        delete object;
    }
    list.clear();
}

//! Makes an object that loads a file; one that fails to load is deleted, never listed.
template <class T, class Load> T *AddLoaded(std::vector<T *> &list, T *object, Load load) {
    // Only -1 counts as a failure; any other result lists the object. Until the push below, the
    // object belongs to this function alone, so the failing path has to delete it.
    if (load(*object) == -1) {
        delete object;
        return nullptr;
    }
    list.push_back(object);
    return object;
}

} // namespace

// Taken afresh for each object: it carries the device and the encoding as they stand at that
// moment. An interrupt script leaves m_mainEncoding alone, so objects made during one still get
// the main script's encoding.
QorvObjectArgument QorvPlayer::ObjectArgument() const {
    QorvObjectArgument argument;
    argument.device = m_device;
    argument.encoding = m_mainEncoding;
    return argument;
}

// The list owns the camera, and the returned pointer holds until deleteCameraAll. The camera is
// neither named nor made active here; that is left to the caller and to switchCamera.
Camera *QorvPlayer::addCamera() {
    m_cameras.push_back(new Camera(ObjectArgument()));
    return m_cameras.back();
}

Light *QorvPlayer::addLight() {
    m_lights.push_back(new Light(ObjectArgument()));
    return m_lights.back();
}

Movie *QorvPlayer::addMovie() {
    m_movies.push_back(new Movie(ObjectArgument()));
    return m_movies.back();
}

Sound *QorvPlayer::addSound() {
    m_sounds.push_back(new Sound(ObjectArgument()));
    return m_sounds.back();
}

Drawing *QorvPlayer::addDrawing() {
    m_drawings.push_back(new Drawing(ObjectArgument()));
    return m_drawings.back();
}

// The character is listed at once, but getCharacterByname returns it only while IsCasting is true.
Character *QorvPlayer::addCharacter() {
    m_characters.push_back(new Character(ObjectArgument()));
    return m_characters.back();
}

// The name is not checked against the list: with a name already in use a second camera is made,
// and getCameraByname goes on returning the first.
Camera *QorvPlayer::createNewCamera(const CHAR8 *name) {
    Camera *camera = addCamera();
    camera->SetName(name);
    return camera;
}

// Returns null when the file does not open, so the caller must test the result before using it.
Prop *QorvPlayer::addProp(const CHAR8 *fileName) {
    return AddLoaded(m_props, new Prop(ObjectArgument()),
                     [fileName](Prop &prop) { return prop.openObj(fileName); });
}

Parts *QorvPlayer::addParts(const CHAR8 *fileName) {
    return AddLoaded(m_parts, new Parts(ObjectArgument()),
                     [fileName](Parts &parts) { return parts.openObj(fileName); });
}

Prop *QorvPlayer::addImageplate(const CHAR8 *fileName, FLOAT32 hsize, FLOAT32 vsize,
                                E_PROP_IMAGE_ASPECT aspect) {
    // Image, movie and drawing plates are props as well: they share m_props with the loaded ones,
    // so getPropByname finds them and deletePropAll frees them.
    return AddLoaded(m_props, new Prop(ObjectArgument()), [&](Prop &prop) {
        return prop.openimageplate(fileName, hsize, vsize, aspect);
    });
}

Prop *QorvPlayer::addMovieplate(const CHAR8 *movieName, FLOAT32 hsize, FLOAT32 vsize) {
    return AddLoaded(m_props, new Prop(ObjectArgument()),
                     [&](Prop &prop) { return prop.openmovieplate(movieName, hsize, vsize); });
}

Prop *QorvPlayer::addDrawingplate(const CHAR8 *drawingName, FLOAT32 hsize, FLOAT32 vsize) {
    return AddLoaded(m_props, new Prop(ObjectArgument()),
                     [&](Prop &prop) { return prop.opendrawingplate(drawingName, hsize, vsize); });
}

// Written out instead of using AddLoaded because a set's visibility depends on its place in the
// list. With A, B and C loaded in turn, A is current while B and C are hidden; Setchange to B then
// shows B and hides A.
Set *QorvPlayer::addSet(const CHAR8 *fileName) {
    Set *set = new Set(ObjectArgument());
    if (set->openObj(fileName) == -1) {
        delete set;
        return nullptr;
    }
    // Tested before the push: afterwards the list would hold the new set, and no set would become
    // current here.
    if (m_sets.empty()) {
        m_currentSet = set;
    } else {
        set->Visible(0);
    }
    m_sets.push_back(set);
    return set;
}

Model *QorvPlayer::addModel(const CHAR8 *fileName) {
    // Each -1 returned from this lambda makes AddLoaded delete the model and addModel return null,
    // so a model that opened can still be refused by the checks that follow.
    return AddLoaded(m_models, new Model(ObjectArgument()), [fileName](Model &model) {
        if (model.Open(fileName) == -1)
            return -1;
        // A 3.0 file that names no part (one cut short before its MODEL section) would give a
        // character that is cast, walks and talks unseen.
        const ModelDescription &description = model.description;
        // Both lists must be empty for a refusal here: a file that names its meshes in just one of
        // them goes on to the next check.
        if (description.version == 3 && description.meshFiles.empty() &&
            description.meshFileLists.empty()) {
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, 9),
                                    Log::GetMessageString(E_VYN_CLASS_MODEL, 9), fileName);
            return -1;
        }
        // One cut later lacks the parts after the cut: a limb, the head or a face part unseen.
        // In the older form the cut is in the model file the character file names.
        const CSTRING missing = model.MissingParts();
        // Unlike the check above, this one applies to both forms of the file; the version only
        // picks the message, 10 for version 3 and 11 otherwise.
        if (!missing.empty()) {
            const unsigned int message = description.version == 3 ? 10 : 11;
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MODEL, message),
                                    Log::GetMessageString(E_VYN_CLASS_MODEL, message), fileName,
                                    missing.c_str());
            return -1;
        }
        return 0;
    });
}

MotionCapture *QorvPlayer::addMocap(const CHAR8 *fileName) {
    MotionCapture *motion = new MotionCapture;
    // A MotionCapture is built without an ObjectArgument, so the encoding is handed over
    // separately, before AddLoaded calls Open.
    motion->SetTypeEncode(m_mainEncoding);
    return AddLoaded(m_motionCaptures, motion,
                     [fileName](MotionCapture &capture) { return capture.Open(fileName); });
}

Camera *QorvPlayer::getCameraByname(const CHAR8 *name) try {
    return FindByName(m_cameras, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Movie *QorvPlayer::getMovieByname(const CHAR8 *name) try {
    return FindByName(m_movies, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Sound *QorvPlayer::getSoundByname(const CHAR8 *name) try {
    return FindByName(m_sounds, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Light *QorvPlayer::getLightByname(const CHAR8 *name) try {
    return FindByName(m_lights, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Drawing *QorvPlayer::getDrawingByname(const CHAR8 *name) try {
    return FindByName(m_drawings, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Set *QorvPlayer::getSetByname(const CHAR8 *name) try {
    return FindByName(m_sets, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Prop *QorvPlayer::getPropByname(const CHAR8 *name) try {
    return FindByName(m_props, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Parts *QorvPlayer::getPartsByname(const CHAR8 *name) try {
    return FindByName(m_parts, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Model *QorvPlayer::getModelByname(const CHAR8 *name) try {
    return FindByName(m_models, name);
} catch (...) {
    return Caught(__func__, nullptr);
}

Character *QorvPlayer::getCharacterByname(const CHAR8 *name) try {
    Character *character = FindByName(m_characters, name);
    // Only the first match is considered: if it is not cast the result is null, even when a later
    // character of the same name is cast.
    return character != nullptr && character->IsCasting() ? character : nullptr;
} catch (...) {
    return Caught(__func__, nullptr);
}

// Finds a character whether or not it is cast. It has no handler of its own, so an exception
// reaches the caller.
Character *QorvPlayer::getCharacterBynameNarrator(const CHAR8 *name) {
    return FindByName(m_characters, name);
}

MotionCapture *QorvPlayer::getMocapByname(const CHAR8 *name) try {
    if (name == nullptr) {
        return nullptr;
    }
    // FindByName does not fit here, as motions are compared through GetMotionName.
    for (MotionCapture *motion : m_motionCaptures) {
        if (motion != nullptr && std::strcmp(motion->GetMotionName(), name) == 0) {
            return motion;
        }
    }
    return nullptr;
} catch (...) {
    return Caught(__func__, nullptr);
}

// Counts the characters that are not cast as well, so it may exceed the number getCharacterByname
// can find.
std::int32_t QorvPlayer::GetNumberOfCharacters() const noexcept {
    return static_cast<std::int32_t>(m_characters.size());
}

void QorvPlayer::deleteModelAll() {
    DeleteAll(m_models);
}

void QorvPlayer::deleteMocapAll() {
    DeleteAll(m_motionCaptures);
}

void QorvPlayer::deleteLightAll() {
    DeleteAll(m_lights);
}

void QorvPlayer::deleteSoundAll() {
    DeleteAll(m_sounds);
}

void QorvPlayer::deleteMovieAll() {
    DeleteAll(m_movies);
}

void QorvPlayer::deletePartsAll() {
    DeleteAll(m_parts);
}

void QorvPlayer::deletePropAll() {
    // A pass of its own, so that SetRoot runs while all the props still exist; the deletion starts
    // only afterwards.
    for (Prop *prop : m_props) {
        prop->SetRoot();
    }
    DeleteAll(m_props);
    m_unmadeProps.clear();
}

void QorvPlayer::deleteSetAll() {
    DeleteAll(m_sets);
    // The pointer led into the list just freed. Left standing, it would make the next Setchange
    // call Visible on a deleted set.
    m_currentSet = nullptr;
}

void QorvPlayer::deleteCharacterAll() {
    // Characters and parts are separated while both still exist. This is why reset calls this
    // method before deletePartsAll; the parts themselves outlive it.
    for (Character *character : m_characters) {
        character->Resetparts("All");
    }
    for (Parts *parts : m_parts) {
        parts->SetRoot();
    }
    DeleteAll(m_characters);
}

void QorvPlayer::deleteDrawingAll() {
    DeleteAll(m_drawings);
    // The caption is one of m_drawings and went with them. Null tells createDefaultObject to make
    // a new one and StopUnderLock that there is no caption to take out.
    m_captionDrawing = nullptr;
}

void QorvPlayer::deleteCameraAll() {
    DeleteAll(m_cameras);
    // All four may point into the freed list. Null also makes createDefaultObject build the
    // default camera again and forceCamera a new user camera.
    m_defaultCamera = nullptr;
    m_currentCamera = nullptr;
    m_userCamera = nullptr;
    m_operatingCamera = nullptr;
}

void QorvPlayer::deleteDirectAll() {
    delete m_directCommand;
    m_directCommand = nullptr;
}

// Leaves the player without a default camera, caption drawing or direct command;
// createDefaultObject has to run before they exist again.
void QorvPlayer::reset() {
    // The objects the lengths name go.
    if (m_heldLengths != nullptr)
        m_heldLengths->Clear();
    deleteModelAll();
    deletePropAll();
    deleteSetAll();
    deleteCharacterAll();
    deletePartsAll();
    deleteMocapAll();
    deleteDrawingAll();
    deleteCameraAll();
    deleteLightAll();
    deleteSoundAll();
    deleteMovieAll();
    deleteDirectAll();
    // The automation object is kept and only reset, unlike the direct command, which is deleted
    // and made anew.
    if (m_automation != nullptr) {
        m_automation->ResetAuto();
    }
    QorvObject::InitQorvObject();
}

void QorvPlayer::initialize() {
    createDefaultObject();
}

// Each default is made only while its pointer is null, so a repeated call adds nothing, and a call
// after reset restores all three.
void QorvPlayer::createDefaultObject() {
    if (m_defaultCamera == nullptr) {
        m_defaultCamera = addCamera();
        m_defaultCamera->SetName("Acam");
        // The arguments are position, rotation and angle: the camera stands at height 1 and 3
        // along z, unrotated, with an angle of 50.
        m_defaultCamera->Position(0.0f, 1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 50.0f);
        switchCamera(m_defaultCamera);
    }
    if (m_captionDrawing == nullptr) {
        m_captionDrawing = addDrawing();
        m_captionDrawing->InitSuperCaption();
    }
    if (m_directCommand == nullptr) {
        m_directCommand = new DirectCommand;
        // A fresh timer holds while its clock has not moved, which would hold the first line
        // after a reset for a frame whenever a frame takes less than a clock tick.
        m_directCommand->Wait(-1.0f);
    }
}

bool QorvPlayer::switchCamera(Camera *camera) try {
    // A refused camera changes nothing: the one in use stays current, operating and active.
    if (camera == nullptr || camera->GetSceneNode() == nullptr) {
        return false;
    }
    m_currentCamera = camera;
    // Both pointers move together here, so a switch also takes over from a camera set by
    // forceCamera, until forceCamera is called with on again.
    m_operatingCamera = camera;
    m_sceneManager->setActiveCamera(camera->GetSceneNode());
    return true;
} catch (...) {
    return Caught(__func__, false);
}

Camera *QorvPlayer::getCameraOperatingNow() noexcept {
    return m_operatingCamera;
}

void QorvPlayer::forceCamera(bool on, FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry,
                             FLOAT32 rz, FLOAT32 angle) try {
    if (m_sceneManager == nullptr) {
        return;
    }
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    irr::scene::ICameraSceneNode *active = m_sceneManager->getActiveCamera();
    irr::scene::ICameraSceneNode *wanted = nullptr;
    if (on) {
        // Made on first use and then reused: later calls only move it, so a host may call this
        // repeatedly without filling m_cameras.
        if (m_userCamera == nullptr) {
            m_userCamera = addCamera();
        }
        m_userCamera->Position(x, y, z, rx, ry, rz, angle);
        // m_currentCamera is left as it is, because the call with on false goes back to it.
        m_operatingCamera = m_userCamera;
        wanted = m_userCamera->GetSceneNode();
    } else if (m_currentCamera != nullptr) {
        m_operatingCamera = m_currentCamera;
        wanted = m_currentCamera->GetSceneNode();
    }
    // With on false and no current camera, wanted is still null, and the scene manager is then
    // left with no active camera.
    if (active != wanted) {
        m_sceneManager->setActiveCamera(wanted);
    }
} catch (...) {
    Caught(__func__);
}

bool QorvPlayer::getCameraPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry,
                                   FLOAT32 &rz, FLOAT32 &angle) try {
    // The camera may be deleted by a reset inside a frame on the drawing thread.
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    // On false the seven outputs are left unwritten. While a camera is forced, the values are
    // those of the user camera, as it is the operating one.
    if (m_operatingCamera == nullptr) {
        return false;
    }
    m_operatingCamera->getPosition(x, y, z, rx, ry, rz, angle);
    return true;
} catch (...) {
    return Caught(__func__, false);
}

void QorvPlayer::CameraAutoswitching(bool on, const CHAR8 *type) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    m_automation->SetCameraAutoswitching(on, type);
} catch (...) {
    Caught(__func__);
}

// The set must not be null.
void QorvPlayer::Setchange(Set *set) {
    set->Visible(1);
    // Without the second test, changing to the set already shown would hide it straight after
    // showing it.
    if (m_currentSet != nullptr && m_currentSet != set) {
        m_currentSet->Visible(0);
    }
    m_currentSet = set;
}

void QorvPlayer::Setchange(const CHAR8 *name) {
    // Only the exact text "NULL" acts; other names are ignored. The hidden set stays current, so
    // passing it to the other overload shows it again.
    if (m_currentSet != nullptr && name != nullptr && std::strcmp(name, "NULL") == 0) {
        m_currentSet->Visible(0);
    }
}

std::int32_t QorvPlayer::Lookfor(const Doit *line, const CHAR8 *key) {
    return CommandReader::Lookfor(line, key);
}

uINT32 QorvPlayer::GetValueColorElement(FLOAT32 value) {
    // Clamped before the cast, since converting a negative float to an unsigned type is undefined.
    // The cast drops the fraction: 0.5 gives 127.5 and so 127, 1.7 gives 255 and -0.2 gives 0.
    if (value < 0.0f) {
        value = 0.0f;
    } else if (value > 1.0f) {
        value = 1.0f;
    }
    return static_cast<uINT32>(value * 255.0f);
}

} // namespace qorv
