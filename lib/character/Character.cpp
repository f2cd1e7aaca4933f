/*
 * Sets up an uncast character and frees what it owns. Construction gives it a default pose, the
 * neutral expression, its built-in actions and a voice, but no body. Destruction deletes the
 * voice, takes the body away and then empties the four pose and sequence lists through one shared
 * helper.
 */
#include "character/Character.h"

#include "speech/Voice.h"
#include "character/Model.h"
#include "character/PoseC.h"
#include "character/SequencePose.h"
#include "foundation/Log.h"

namespace qorv {

const CHAR8 *const Character::EXPRESSION_TYPE_KEYS[13] = {
    "expression_neutral", "expression_happy",    "expression_fear",    "expression_sad",
    "expression_angry",   "expression_surprise", "expression_disgust", "expression_hatena",
    "expression_komatta", "expression_maitta",   "expression_laugh",   "expression_cool",
    "expression_kiai"};

namespace {

// Deletes the first count entries and nulls them, so a second call finds an empty list and does
// nothing. T must be a complete type here for its destructor to run.
template <class T> void DeleteAll(CharacterList<T> &list) {
    for (std::int32_t i = 0; i < list.count; ++i) {
        delete list.items[i];
        list.items[i] = nullptr;
    }
    list.count = 0;
}

} // namespace

Character::Character(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_CHARACTER);
    if (argument.device)
        sceneManager = argument.device->getSceneManager();
    baseHeight = 0.0f;
    speedFactor = 1.0f;
    mocapPrimed = 0;
    // Entry 0 is filled by hand and count set to 1, so later poses append behind the default one.
    poses.items[0] = new PoseC;
    poses.count = 1;
    expressionChanging = false;
    expressionName = EXPRESSION_TYPE_KEYS[0];
    DefineActions();
    // The noise table takes its slopes from the engine generator, here and nowhere else.
    noise.Init();
    headDriver = pushedHeadDriver = 0;
    expressionSet = pushedExpressionSet = 0;
    voice = MakeVoice(argument);
}

Character::~Character() {
    delete voice;
    voice = nullptr;
    removeBody();
    deletePoseAll();
    deleteSequencePoseAll();
    deletePoseAll2();
    deleteSequencePoseAll2();
}

void Character::Remove() {
    if (rootNode)
        rootNode->removeAll();
}

// Frees the default pose in entry 0 as well, leaving no pose to fall back on.
void Character::deletePoseAll() {
    DeleteAll(poses);
}

void Character::deleteSequencePoseAll() {
    DeleteAll(sequencePoses);
}

void Character::deletePoseAll2() {
    DeleteAll(poses2);
}

void Character::deleteSequencePoseAll2() {
    DeleteAll(sequencePoses2);
}

} // namespace qorv
