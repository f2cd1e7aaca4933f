// The command dispatcher's frame: selection by object and command word, and the commands that
// act on the player itself (the direct commands and cgenv).
#include "QorvPlayer.h"
#include "character/Character.h"
#include "foundation/CaughtCall.h"
#include "foundation/Log.h"
#include "player/CommandReader.h"
#include "player/DirectCommand.h"
#include "player/ReservedProcessing.h"
#include "scene/Drawing.h"
#include "script/Doit.h"

namespace qorv {

//! The direct and cgenv commands of one line. A friend of the player: they act on it.
class PlayerCommands : public CommandReader {
public:
    PlayerCommands(QorvPlayer &player, const Doit *line)
        : CommandReader(line, player.m_fileSearch), m_player(player) {}

    void Wait();
    void SetCaption();
    void CaptionOut();
    void SkipScript();
    void Reset();
    void End();
    void PlayFromHere();
    void Push();
    void Pop();
    void Capture();
    void BackgroundColour();

private:
    QorvPlayer &m_player;
};

void PlayerCommands::Wait() {
    const FLOAT32 time = Speed("time");
    if (!m_player.m_skipNow && m_player.m_directCommand != nullptr) {
        m_player.m_directCommand->Wait(time);
    }
}

void PlayerCommands::SetCaption() {
    Drawing *caption = m_player.m_captionDrawing;
    if (caption == nullptr) {
        return;
    }
    const SParameter fontSize = Checked("fontsize");
    caption->SetCaption(
        Switch("switch", true), Number("displaytime"), CommandValues::ColourCode(Slot("color")),
        Text("font"), CommandValues::Unit(fontSize), Unit("x"), Unit("y"), Unit("height"),
        Unit("width"), Switch("border", false), Integer("borderwidth"),
        CommandValues::ColourCode(Slot("bordercolor")), fontSize.type == E_LETTER_TYPE_AUTO);
}

void PlayerCommands::CaptionOut() {
    if (m_player.m_captionDrawing != nullptr) {
        m_player.m_captionDrawing->CaptionOut();
    }
}

void PlayerCommands::SkipScript() {
    const std::int32_t on = OnOff("switch");
    if (on >= 0) {
        m_player.m_skipscriptRegion = on == 1;
    }
}

void PlayerCommands::Reset() {
    m_player.reset();
    m_player.initialize();
}

void PlayerCommands::End() {
    m_player.EndPlay();
}

void PlayerCommands::PlayFromHere() {
    m_player.m_beforePlayFromHere = false;
}

void PlayerCommands::Push() {
    for (Character *character : m_player.m_characters) {
        character->Push();
    }
}

void PlayerCommands::Pop() {
    for (Character *character : m_player.m_characters) {
        character->Pop();
    }
}

void PlayerCommands::Capture() {
    // The frame writer and the sound capture's thread read it.
    __atomic_store_n(&m_player.m_captureRequest, true, __ATOMIC_RELEASE);
}

void PlayerCommands::BackgroundColour() {
    m_player.m_backgroundRed = QorvPlayer::GetValueColorElement(Number("r"));
    m_player.m_backgroundGreen = QorvPlayer::GetValueColorElement(Number("g"));
    m_player.m_backgroundBlue = QorvPlayer::GetValueColorElement(Number("b"));
}

namespace {

// Table order is comparison order.
const CommandHandler<PlayerCommands> kDirectCommands[] = {
    {"wait", &PlayerCommands::Wait},
    {"setcaption", &PlayerCommands::SetCaption},
    {"captionout", &PlayerCommands::CaptionOut},
    {"skipscript", &PlayerCommands::SkipScript},
    {"reset", &PlayerCommands::Reset},
    {"end", &PlayerCommands::End},
    {"playfromhere", &PlayerCommands::PlayFromHere},
    {"push", &PlayerCommands::Push},
    {"pop", &PlayerCommands::Pop},
    {"capture", &PlayerCommands::Capture},
};

const CommandHandler<PlayerCommands> kCgenvCommands[] = {
    {"bgcolor", &PlayerCommands::BackgroundColour},
};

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
        {"character", &QorvPlayer::TriggerCharacter}, {"camera", &QorvPlayer::TriggerCamera},
        {"prop", &QorvPlayer::TriggerProp},           {"set", &QorvPlayer::TriggerSet},
        {"drawing", &QorvPlayer::TriggerDrawing},     {"title", &QorvPlayer::TriggerTitle},
        {"super", &QorvPlayer::TriggerSuper},         {"light", &QorvPlayer::TriggerLight},
        {"movie", &QorvPlayer::TriggerMovie},         {"sound", &QorvPlayer::TriggerSound},
        {"cgenv", &QorvPlayer::TriggerCgenv},         {"direct", &QorvPlayer::TriggerDirect},
    };
    // What the line's run refuses (a file it asks for, a sound, a plate) is told with the line.
    Log::ScriptLineScope asking(line->fileLine, line->sourceLine);
    // An interrupt's line is named as one: the main script has a line of that number too.
    Log::InterruptScope interrupting(m_interruptStatus == E_STATUS_INTERRUPT_RUNNING);
    for (const auto &kind : kinds) {
        if (CommandValues::Equals(line->ObjectC(), kind.word)) {
            // What the line throws (memory its files ask for, say) ends that line alone.
            CaughtCall("the line", [&] { (this->*kind.handler)(line); });
            return;
        }
    }
}

void QorvPlayer::TriggerDirect(Doit *line) {
    RunCommand(*this, line, kDirectCommands);
}

void QorvPlayer::TriggerCgenv(Doit *line) {
    RunCommand(*this, line, kCgenvCommands);
}

} // namespace qorv
