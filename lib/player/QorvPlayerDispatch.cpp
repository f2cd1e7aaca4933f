// The command dispatcher's frame: selection by object and command word, and the commands that
// act on the player itself (the direct commands and cgenv).
#include <cstring>

#include "QorvPlayer.h"
#include "character/Character.h"
#include "player/CommandValues.h"
#include "player/DirectCommand.h"
#include "scene/Drawing.h"
#include "script/Doit.h"

namespace qorv {

namespace {

bool Equals(const CHAR8 *text, const CHAR8 *word) {
    return text != nullptr && std::strcmp(text, word) == 0;
}

} // namespace

void QorvPlayer::trigger(Doit *line) {
    if (line == nullptr) {
        return;
    }
    // Table order is comparison order.
    typedef void (QorvPlayer::*Handler)(Doit *);
    static const struct {
        const CHAR8 *word;
        Handler handler;
    } kinds[] = {
        {"character", &QorvPlayer::TriggerCharacter},
        {"camera", &QorvPlayer::TriggerCamera},
        {"prop", &QorvPlayer::TriggerProp},
        {"set", &QorvPlayer::TriggerSet},
        {"drawing", &QorvPlayer::TriggerDrawing},
        {"title", &QorvPlayer::TriggerTitle},
        {"super", &QorvPlayer::TriggerSuper},
        {"light", &QorvPlayer::TriggerLight},
        {"movie", &QorvPlayer::TriggerMovie},
        {"sound", &QorvPlayer::TriggerSound},
        {"cgenv", &QorvPlayer::TriggerCgenv},
        {"direct", &QorvPlayer::TriggerDirect},
    };
    for (const auto &kind : kinds) {
        if (Equals(line->objectC, kind.word)) {
            if (kind.handler != nullptr) {
                (this->*kind.handler)(line);
            }
            return;
        }
    }
}

void QorvPlayer::TriggerDirect(Doit *line) {
    const CHAR8 *command = line->commandC;
    if (Equals(command, "wait")) {
        const SParameter &time = CommandValues::At(line, Lookfor(line, "time"));
        if (!m_skipNow && m_directCommand != nullptr) {
            m_directCommand->Wait(time.number);
        }
    } else if (Equals(command, "setcaption")) {
        auto slot = [line](const CHAR8 *key) -> const SParameter & {
            return CommandValues::At(line, Lookfor(line, key));
        };
        const SParameter &onOff = slot("switch");
        const SParameter &displayTime = slot("displaytime");
        const SParameter &colour = slot("color");
        const SParameter &font = slot("font");
        const SParameter &fontSize = slot("fontsize");
        const SParameter &x = slot("x");
        const SParameter &y = slot("y");
        const SParameter &height = slot("height");
        const SParameter &width = slot("width");
        const SParameter &border = slot("border");
        const SParameter &borderWidth = slot("borderwidth");
        const SParameter &borderColour = slot("bordercolor");
        if (m_captionDrawing != nullptr) {
            m_captionDrawing->SetCaption(
                !CommandValues::IsWord(onOff, "off"), displayTime.number,
                CommandValues::ColourCode(colour), font.valueC, CommandValues::Unit(fontSize),
                CommandValues::Unit(x), CommandValues::Unit(y), CommandValues::Unit(height),
                CommandValues::Unit(width), CommandValues::IsWord(border, "on"),
                CommandValues::Integer(borderWidth), CommandValues::ColourCode(borderColour),
                fontSize.type == E_LETTER_TYPE_AUTO);
        }
    } else if (Equals(command, "captionout")) {
        if (m_captionDrawing != nullptr) {
            m_captionDrawing->CaptionOut();
        }
    } else if (Equals(command, "skipscript")) {
        const SParameter &onOff = CommandValues::At(line, Lookfor(line, "switch"));
        if (CommandValues::IsWord(onOff, "on")) {
            m_skipscriptRegion = true;
        } else if (CommandValues::IsWord(onOff, "off")) {
            m_skipscriptRegion = false;
        }
    } else if (Equals(command, "reset")) {
        reset();
        initialize();
    } else if (Equals(command, "end")) {
        EndPlay();
    } else if (Equals(command, "playfromhere")) {
        m_beforePlayFromHere = false;
    } else if (Equals(command, "push")) {
        for (Character *character : m_characters) {
            character->Push();
        }
    } else if (Equals(command, "pop")) {
        for (Character *character : m_characters) {
            character->Pop();
        }
    } else if (Equals(command, "capture")) {
        // The frame writer and the sound capture's thread read it.
        __atomic_store_n(&m_captureRequest, true, __ATOMIC_RELEASE);
    }
}

void QorvPlayer::TriggerCgenv(Doit *line) {
    if (!Equals(line->commandC, "bgcolor")) {
        return;
    }
    const SParameter &red = CommandValues::At(line, Lookfor(line, "r"));
    const SParameter &green = CommandValues::At(line, Lookfor(line, "g"));
    const SParameter &blue = CommandValues::At(line, Lookfor(line, "b"));
    m_backgroundRed = GetValueColorElement(red.number);
    m_backgroundGreen = GetValueColorElement(green.number);
    m_backgroundBlue = GetValueColorElement(blue.number);
}

} // namespace qorv
