// The dispatcher's camera, prop, set and light commands: keys read, conversions, lookup or
// creation, the operation called and the wait handshake stored.
#include <cstring>

#include "QorvPlayer.h"
#include "character/Character.h"
#include "foundation/FileSearch.h"
#include "player/CommandValues.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Prop.h"
#include "scene/Set.h"
#include "script/Doit.h"

namespace qorv {

namespace {

bool Equals(const CHAR8 *text, const CHAR8 *word) {
    return text != nullptr && std::strcmp(text, word) == 0;
}

const CommandWord kCameraTypes[] = {
    {"servo", E_CAMERA_TYPE_SERVO},
    {"uniform", E_CAMERA_TYPE_UNIFORM},
    {"humanlike", E_CAMERA_TYPE_HUMANLIKE},
};
const CommandWord kCameraStyles[] = {
    {"normal", E_CAMERA_STYLE_NORMAL},
    {"revolve", E_CAMERA_STYLE_REVOLVE},
};
const CommandWord kCameraTransitions[] = {
    {"immediate", E_CAMERA_TRANSITION_IMMEDIATE},
    {"continuous", E_CAMERA_TRANSITION_CONTINUOUS},
};
const CommandWord kOnOff[] = {{"on", 1}, {"off", 0}};
const CommandWord kAspects[] = {
    {"free", E_PROP_IMAGE_ASPECT_FREE},
    {"fit", E_PROP_IMAGE_ASPECT_FIT},
    {"trim", E_PROP_IMAGE_ASPECT_TRIM},
};

template <std::size_t N>
std::int32_t WordOf(const SParameter &slot, const CommandWord (&words)[N], std::int32_t fallback) {
    return CommandValues::Word(slot, words, static_cast<int>(N), fallback);
}

//! "on" true, "off" false, any other word true.
bool Switch(const SParameter &slot) {
    return WordOf(slot, kOnOff, 1) != 0;
}

} // namespace

bool QorvPlayer::FindCameraTarget(const CHAR8 *name, FramingTarget *&target, std::int32_t &kind) {
    if (Character *character = getCharacterByname(name)) {
        target = character;
        kind = E_CAMERA_TARGET_CHARACTER;
        return true;
    }
    if (Prop *prop = getPropByname(name)) {
        target = prop;
        kind = E_CAMERA_TARGET_PROP;
        return true;
    }
    return false;
}

void QorvPlayer::TriggerCamera(Doit *line) {
    const CHAR8 *command = line->commandC;
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    auto number = [&slot](const CHAR8 *key) { return slot(key).number; };
    const CHAR8 *name = slot("name").valueC;
    const std::int32_t wait = static_cast<std::int32_t>(line->wait);
    auto findOrCreate = [this, name]() {
        Camera *camera = getCameraByname(name);
        return camera != nullptr ? camera : createNewCamera(name);
    };
    auto type = [&slot]() {
        return static_cast<E_CAMERA_TYPE>(WordOf(slot("type"), kCameraTypes, 0));
    };
    auto transition = [&slot]() {
        return static_cast<E_CAMERA_TRANSITION>(WordOf(slot("transition"), kCameraTransitions, 1));
    };

    if (Equals(command, "switch")) {
        if (Camera *camera = getCameraByname(name)) {
            switchCamera(camera);
        }
    } else if (Equals(command, "position")) {
        findOrCreate()->Position(number("x"), number("y"), number("z"), number("rx"), number("ry"),
                                 number("rz"), number("vangle"));
    } else if (Equals(command, "move")) {
        const E_CAMERA_STYLE style =
            static_cast<E_CAMERA_STYLE>(WordOf(slot("style"), kCameraStyles, 0));
        Camera *camera = findOrCreate();
        FLOAT32 ry = number("ry");
        if (style == E_CAMERA_STYLE_REVOLVE && slot("ry").state == E_PARAMETER_STATE_DEFAULT) {
            ry = 360.0f; // a full orbit
        }
        const SParameter &speed = slot("speed");
        if (speed.type == E_LETTER_TYPE_NUMBER || speed.type == E_LETTER_TYPE_SECOND) {
            camera->Move(number("x"), number("y"), number("z"), number("rx"), ry, number("rz"),
                         number("vangle"), speed.number, type(), style, transition(), m_skipNow);
        }
        camera->setMoveAsync(wait);
    } else if (Equals(command, "closeup") || Equals(command, "catch")) {
        Camera *camera = findOrCreate();
        FramingTarget *target = nullptr;
        std::int32_t kind = 0;
        if (!FindCameraTarget(slot("target").valueC, target, kind)) {
            return;
        }
        const bool dolly = Switch(slot("dolly"));
        const bool track = Switch(slot("track"));
        if (Equals(command, "closeup")) {
            camera->Closeup(target, static_cast<E_CAMERA_TARGET>(kind), number("speed"), dolly,
                            track, type(), transition(), number("adjx"), number("adjy"),
                            number("adjz"), number("adjrx"), number("adjry"), number("adjrz"),
                            number("adjvangle"), number("adjpan"), number("adjtilt"),
                            number("adjzoom"), m_skipNow);
            camera->setCloseupAsync(wait);
        } else {
            camera->Catch(target, static_cast<E_CAMERA_TARGET>(kind), dolly, number("speed"), track,
                          number("adjx"), number("adjy"), number("adjz"), number("adjrx"),
                          number("adjry"), number("adjrz"), number("adjvangle"), m_skipNow);
            camera->setCatchAsync(wait);
        }
    } else if (Equals(command, "twoshot")) {
        Camera *camera = findOrCreate();
        FramingTarget *target1 = nullptr;
        FramingTarget *target2 = nullptr;
        std::int32_t kind1 = 0;
        std::int32_t kind2 = 0;
        if (!FindCameraTarget(slot("target1").valueC, target1, kind1) ||
            !FindCameraTarget(slot("target2").valueC, target2, kind2)) {
            return;
        }
        camera->Twoshot(target1, target2, static_cast<E_CAMERA_TARGET>(kind1),
                        static_cast<E_CAMERA_TARGET>(kind2), number("speed"), Switch(slot("dolly")),
                        Switch(slot("track")), type(), transition(), number("adjx"), number("adjy"),
                        number("adjz"), number("adjrx"), number("adjry"), number("adjrz"),
                        number("adjvangle"), number("adjpan"), number("adjtilt"), number("adjzoom"),
                        m_skipNow);
        camera->setTwoshotAsync(wait);
    } else if (Equals(command, "wait_move") || Equals(command, "wait_closeup") ||
               Equals(command, "wait_twoshot") || Equals(command, "wait_catch")) {
        Camera *camera = getCameraByname(name);
        if (camera == nullptr) {
            return;
        }
        if (Equals(command, "wait_move")) {
            camera->setMoveAsync(1);
        } else if (Equals(command, "wait_closeup")) {
            camera->setCloseupAsync(1);
        } else if (Equals(command, "wait_twoshot")) {
            camera->setTwoshotAsync(1);
        } else {
            camera->setCatchAsync(1);
        }
    } else if (Equals(command, "stop")) {
        if (Camera *camera = getCameraByname(name)) {
            camera->Stop();
        }
    } else if (Equals(command, "autoswitching")) {
        CameraAutoswitching(Switch(slot("switch")), slot("type").valueC);
    }
}

void QorvPlayer::TriggerProp(Doit *line) {
    const CHAR8 *command = line->commandC;
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    auto number = [&slot](const CHAR8 *key) { return slot(key).number; };
    auto filePath = [this, &slot](const CHAR8 *key) -> CSTRING {
        const CHAR8 *value = slot(key).valueC;
        const CHAR8 *path = m_fileSearch != nullptr && value != nullptr
                                ? m_fileSearch->GetDataFilePath(value)
                                : value;
        return path != nullptr ? CSTRING(path) : CSTRING();
    };
    const CHAR8 *name = slot("name").valueC;
    const std::int32_t wait = static_cast<std::int32_t>(line->wait);
    Prop *prop = getPropByname(name);

    if (Equals(command, "openmodel")) {
        if (prop == nullptr) {
            const CSTRING path = filePath("filename");
            if (Prop *made = addProp(slot("filename").valueC != nullptr ? path.c_str() : nullptr)) {
                made->SetName(name);
            }
        }
        return;
    }
    if (Equals(command, "openimageplate")) {
        const CSTRING path = filePath("filename");
        const CHAR8 *file = slot("filename").valueC != nullptr ? path.c_str() : nullptr;
        const E_PROP_IMAGE_ASPECT aspect =
            static_cast<E_PROP_IMAGE_ASPECT>(WordOf(slot("aspect"), kAspects, 0));
        if (prop == nullptr) {
            if (Prop *made = addImageplate(file, number("hsize"), number("vsize"), aspect)) {
                made->SetName(name);
            }
        } else {
            prop->openimageplate(file, number("hsize"), number("vsize"), aspect);
        }
        return;
    }
    if (Equals(command, "openmovieplate") || Equals(command, "opendrawingplate")) {
        const bool movie = Equals(command, "openmovieplate");
        const CHAR8 *source = slot(movie ? "moviename" : "drawing").valueC;
        if (prop == nullptr) {
            Prop *made = movie ? addMovieplate(source, number("hsize"), number("vsize"))
                               : addDrawingplate(source, number("hsize"), number("vsize"));
            if (made != nullptr) {
                made->SetName(name);
            }
        } else if (movie) {
            prop->openmovieplate(source, number("hsize"), number("vsize"));
        } else {
            prop->opendrawingplate(source, number("hsize"), number("vsize"));
        }
        return;
    }
    if (prop == nullptr) {
        return;
    }
    if (Equals(command, "visible")) {
        const SParameter &onOff = slot("switch");
        if (CommandValues::IsWord(onOff, "on")) {
            prop->Visible(1);
        } else if (CommandValues::IsWord(onOff, "off")) {
            prop->Visible(0);
        }
    } else if (Equals(command, "position")) {
        prop->Position(number("x"), number("y"), number("z"), number("rx"), number("ry"),
                       number("rz"), number("scale"));
    } else if (Equals(command, "move")) {
        const SParameter &x = slot("x"), &y = slot("y"), &z = slot("z");
        const SParameter &rx = slot("rx"), &ry = slot("ry"), &rz = slot("rz");
        const SParameter &scale = slot("scale");
        auto written = [](const SParameter &p) { return p.state == E_PARAMETER_STATE_GIVEN; };
        auto state = [](const SParameter &p) { return static_cast<std::int32_t>(p.state); };
        if (written(x) || written(y) || written(z)) {
            prop->Movepos(x.number, y.number, z.number, state(x), state(y), state(z),
                          number("tspeed"), m_skipNow);
            prop->setMoveposAsync(wait);
        }
        if (written(rx) || written(ry) || written(rz)) {
            prop->Moverot(rx.number, ry.number, rz.number, state(rx), state(ry), state(rz),
                          number("rspeed"), m_skipNow);
            prop->setMoverotAsync(wait);
        }
        if (written(scale)) {
            prop->Movescale(scale.number, state(scale), number("sspeed"), m_skipNow);
            prop->setMovescaleAsync(wait);
        }
    } else if (Equals(command, "wait_move")) {
        prop->setMoveposAsync(1);
        prop->setMoverotAsync(1);
        prop->setMovescaleAsync(1);
    } else if (Equals(command, "throw")) {
        prop->Throw(number("vx"), number("vy"), number("vz"), number("v0"), number("ylevel"),
                    number("bounce"), number("gravity"));
        prop->setThrowAsync(wait);
    } else if (Equals(command, "wait_throw")) {
        prop->setThrowAsync(1);
    } else if (Equals(command, "attach")) {
        // A switch word other than "on" and "off" attaches, as the template's "on" does.
        prop->Attach(slot("target").valueC, slot("joint").valueC, Switch(slot("switch")),
                     number("x"), number("y"), number("z"), number("rx"), number("ry"),
                     number("rz"), number("scale"));
    }
}

void QorvPlayer::TriggerSet(Doit *line) {
    const CHAR8 *command = line->commandC;
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    const CHAR8 *name = slot("name").valueC;
    if (Equals(command, "openmodel")) {
        const CHAR8 *value = slot("filename").valueC;
        const CHAR8 *path = m_fileSearch != nullptr && value != nullptr
                                ? m_fileSearch->GetDataFilePath(value)
                                : value;
        const CSTRING file = path != nullptr ? CSTRING(path) : CSTRING();
        if (Set *set = addSet(path != nullptr ? file.c_str() : nullptr)) {
            set->SetName(name);
        }
    } else if (Equals(command, "change")) {
        if (Equals(name, "NULL")) {
            Setchange("NULL");
        } else if (Set *set = getSetByname(name)) {
            Setchange(set);
        }
    }
}

void QorvPlayer::TriggerLight(Doit *line) {
    const CHAR8 *command = line->commandC;
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    auto number = [&slot](const CHAR8 *key) { return slot(key).number; };
    const CHAR8 *name = slot("name").valueC;
    Light *light = getLightByname(name);
    auto findOrCreate = [this, &light, name]() {
        if (light == nullptr) {
            light = addLight();
            light->SetName(name);
        }
        return light;
    };
    if (Equals(command, "flat")) {
        findOrCreate()->Flat(number("r"), number("g"), number("b"), number("vx"), number("vy"),
                             number("vz"));
    } else if (Equals(command, "point")) {
        findOrCreate()->Point(number("r"), number("g"), number("b"), number("x"), number("y"),
                              number("z"), number("constant"), number("linear"),
                              number("quadratic"));
    } else if (Equals(command, "spot")) {
        findOrCreate()->Spot(number("r"), number("g"), number("b"), number("x"), number("y"),
                             number("z"), number("vx"), number("vy"), number("vz"),
                             number("cutoff"), number("constant"), number("linear"),
                             number("quadratic"));
    } else if (light == nullptr) {
        return; // ambient and switch never make a light
    } else if (Equals(command, "ambient")) {
        light->Ambient(number("r"), number("g"), number("b"));
    } else if (Equals(command, "switch")) {
        const SParameter &onOff = slot("switch");
        if (CommandValues::IsWord(onOff, "on")) {
            light->Switch(E_LIGHT_SWITCH_ON);
        } else if (CommandValues::IsWord(onOff, "off")) {
            light->Switch(E_LIGHT_SWITCH_OFF);
        }
    }
}

} // namespace qorv
