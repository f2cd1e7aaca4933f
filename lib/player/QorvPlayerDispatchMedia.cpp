// The dispatcher's handlers of drawings, the title, the super, movies and sounds. Each reads
// its keys, converts what does not need the object, finds (or makes) the object, then calls it
// and stores the line's wait in its handshake. Results are ignored: the objects report their
// own failures.
#include <cstring>
#include <string>

#include "QorvPlayer.h"
#include "sound/Sound.h"
#include "foundation/FileSearch.h"
#include "foundation/StringHelpers.h"
#include "player/CommandValues.h"
#include "scene/Drawing.h"
#include "scene/Movie.h"
#include "script/Doit.h"

namespace qorv {

namespace {

//! The internal movie of movie:playfile.
const CHAR8 *const kPlayFileMovieName = "/* MovieName=For=PlayFileCommand */";

bool Is(const CHAR8 *command, const CHAR8 *word) {
    return command != nullptr && std::strcmp(command, word) == 0;
}

//! A slot's text; null for none.
const CHAR8 *TextOf(const SParameter &slot) {
    return slot.valueC;
}

} // namespace

void QorvPlayer::TriggerDrawing(Doit *line) {
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    const CHAR8 *command = line->commandC;
    const SParameter &name = slot("name");

    if (Is(command, "openbase")) {
        const ValueWithUnit x = CommandValues::Unit(slot("x"));
        const ValueWithUnit y = CommandValues::Unit(slot("y"));
        const SParameter &refmode = slot("refmode");
        const ValueWithUnit height = CommandValues::Unit(slot("height"));
        const ValueWithUnit width = CommandValues::Unit(slot("width"));
        const std::int32_t layer = CommandValues::Integer(slot("layer"));
        std::int32_t colour = 0;
        const std::int32_t alpha = CommandValues::BaseAlpha(slot("color"), colour);
        Drawing *drawing = FindOrAddDrawing(TextOf(name));
        if (drawing == nullptr) {
            return;
        }
        drawing->OpenBase(x, y,
                          static_cast<E_DRAWING_REFMODE>(Drawing::GetValue(
                              TextOf(refmode), E_DRAWING_PARAMETER_KIND_REFMODE)),
                          height, width, layer, static_cast<uINT32>(colour), alpha);
    } else if (Is(command, "settext")) {
        const SParameter &parent = slot("parent");
        const SParameter &text = slot("text");
        const ValueWithUnit x = CommandValues::Unit(slot("x"));
        const ValueWithUnit y = CommandValues::Unit(slot("y"));
        const SParameter &refmode = slot("refmode");
        const ValueWithUnit height = CommandValues::Unit(slot("height"));
        const ValueWithUnit width = CommandValues::Unit(slot("width"));
        const SParameter &align = slot("align");
        const SParameter &overtext = slot("overtext");
        const SParameter &language = slot("language");
        std::int32_t colour = 0;
        const std::int32_t alpha =
            CommandValues::TextAlpha(slot("halftone"), slot("basecolor"), colour);
        Drawing *drawing = FindOrAddDrawing(TextOf(name));
        if (drawing == nullptr) {
            return;
        }
        const auto mode = static_cast<E_DRAWING_REFMODE>(
            Drawing::GetValue(TextOf(refmode), E_DRAWING_PARAMETER_KIND_REFMODE));
        const auto textAlign = static_cast<E_DRAWING_TEXT_ALIGN>(
            Drawing::GetValue(TextOf(align), E_DRAWING_PARAMETER_KIND_TEXT_ALIGN));
        const auto overflow = static_cast<E_DRAWING_TEXT_OVERTEXT>(
            Drawing::GetValue(TextOf(overtext), E_DRAWING_PARAMETER_KIND_OVERTEXT));
        const auto lang = static_cast<E_DRAWING_TEXT_LANGUAGE>(
            Drawing::GetValue(TextOf(language), E_DRAWING_PARAMETER_KIND_LANGUAGE));
        drawing->SetText(TextOf(parent), TextOf(text), x, y, mode, height, width, textAlign,
                         overflow, lang, static_cast<uINT32>(colour), alpha, true);
    } else if (Is(command, "setimage")) {
        const SParameter &parent = slot("parent");
        const SParameter &filename = slot("filename");
        const ValueWithUnit x = CommandValues::Unit(slot("x"));
        const ValueWithUnit y = CommandValues::Unit(slot("y"));
        const SParameter &refmode = slot("refmode");
        const ValueWithUnit height = CommandValues::Unit(slot("height"));
        const ValueWithUnit width = CommandValues::Unit(slot("width"));
        const SParameter &align = slot("align");
        const SParameter &aspect = slot("aspect");
        Drawing *drawing = FindOrAddDrawing(TextOf(name));
        if (drawing == nullptr) {
            return;
        }
        const auto mode = static_cast<E_DRAWING_REFMODE>(
            Drawing::GetValue(TextOf(refmode), E_DRAWING_PARAMETER_KIND_REFMODE));
        const auto imageAlign = static_cast<E_DRAWING_IMAGE_ALIGN>(
            Drawing::GetValue(TextOf(align), E_DRAWING_PARAMETER_KIND_IMAGE_ALIGN));
        const auto imageAspect = static_cast<E_DRAWING_IMAGE_ASPECT>(
            Drawing::GetValue(TextOf(aspect), E_DRAWING_PARAMETER_KIND_IMAGE_ASPECT));
        // The search's answer lives until its next call: keep a copy.
        const CHAR8 *found = m_fileSearch != nullptr ? m_fileSearch->GetDataFilePath(TextOf(filename))
                                                     : TextOf(filename);
        const std::string path = found != nullptr ? found : "";
        drawing->SetImage(TextOf(parent), found != nullptr ? path.c_str() : nullptr, x, y, mode,
                          height, width, imageAlign, imageAspect);
    } else if (Is(command, "display")) {
        const SParameter &onOff = slot("switch");
        Drawing *drawing = getDrawingByname(TextOf(name));
        if (drawing != nullptr) {
            drawing->Display(static_cast<E_DRAWING_DISPLAY_SWITCH>(
                Drawing::GetValue(TextOf(onOff), E_DRAWING_PARAMETER_KIND_ON_OFF)));
        }
    } else if (Is(command, "position")) {
        const SParameter &x = slot("x");
        const SParameter &y = slot("y");
        const SParameter &roll = slot("roll");
        const SParameter &layer = slot("layer");
        Drawing *drawing = getDrawingByname(TextOf(name));
        if (drawing != nullptr) {
            drawing->Position(CommandValues::Unit(x), CommandValues::Unit(y), roll.number,
                              CommandValues::Integer(layer), CommandValues::Defaulted(x),
                              CommandValues::Defaulted(y), CommandValues::Defaulted(roll),
                              CommandValues::Defaulted(layer));
        }
    } else if (Is(command, "move")) {
        const SParameter &x = slot("x");
        const SParameter &y = slot("y");
        const SParameter &roll = slot("roll");
        const SParameter &height = slot("height");
        const SParameter &width = slot("width");
        const SParameter &speed = slot("speed");
        Drawing *drawing = getDrawingByname(TextOf(name));
        if (drawing != nullptr) {
            drawing->Move(CommandValues::Unit(x), CommandValues::Unit(y), roll.number,
                          CommandValues::Unit(height), CommandValues::Unit(width),
                          CommandValues::DrawingSpeed(speed), CommandValues::Defaulted(x),
                          CommandValues::Defaulted(y), CommandValues::Defaulted(roll),
                          CommandValues::Defaulted(height), CommandValues::Defaulted(width),
                          m_skipNow);
            drawing->SetMoveAsync(line->wait != 0);
        }
    } else if (Is(command, "wait_move")) {
        Drawing *drawing = getDrawingByname(TextOf(name));
        if (drawing != nullptr) {
            drawing->SetMoveAsync(true);
        }
    } else if (Is(command, "stop")) {
        Drawing *drawing = getDrawingByname(TextOf(name));
        if (drawing != nullptr) {
            drawing->Stop();
        }
    }
}

Drawing *QorvPlayer::FindOrAddDrawing(const CHAR8 *name) {
    Drawing *drawing = getDrawingByname(name);
    if (drawing == nullptr) {
        drawing = addDrawing();
        if (drawing != nullptr) {
            drawing->SetName(name);
        }
    }
    return drawing;
}

void QorvPlayer::TriggerTitle(Doit *line) {
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    if (Is(line->commandC, "on")) {
        const SParameter &bg = slot("bg");
        const SParameter &text = slot("text");
        Drawing *title = Drawing::GetInstanceTitle(m_captionDrawing);
        if (title == nullptr) {
            title = addDrawing();
            if (title == nullptr) {
                return;
            }
            title->InitTitle();
        }
        const CHAR8 *background = TextOf(bg);
        std::string found;
        // Colour bars and colours as written; anything else may name a picture.
        if (background != nullptr && std::strcmp(background, "colorbar") != 0 &&
            !IsColorName(background) && !IsColorCode(background) && m_fileSearch != nullptr) {
            const CHAR8 *path = m_fileSearch->GetDataFilePath(background);
            found = path != nullptr ? path : "";
            background = path != nullptr ? found.c_str() : nullptr;
        }
        title->TitleOn(background, TextOf(text), true);
    } else if (Is(line->commandC, "off")) {
        Drawing *title = Drawing::GetInstanceTitle(m_captionDrawing);
        if (title != nullptr) {
            title->TitleOff();
        }
    }
}

void QorvPlayer::TriggerSuper(Doit *line) {
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    if (Is(line->commandC, "on")) {
        const SParameter &text = slot("text");
        const ValueWithUnit x = CommandValues::Unit(slot("x"));
        const ValueWithUnit y = CommandValues::Unit(slot("y"));
        Drawing *super = Drawing::GetInstanceSuper(m_captionDrawing);
        if (super == nullptr) {
            super = addDrawing();
            if (super == nullptr) {
                return;
            }
            super->InitSuper();
        }
        super->SuperOn(TextOf(text), x, y, true);
    } else if (Is(line->commandC, "off")) {
        Drawing *super = Drawing::GetInstanceSuper(m_captionDrawing);
        if (super != nullptr) {
            super->SuperOff();
        }
    }
}

void QorvPlayer::TriggerMovie(Doit *line) {
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    const CHAR8 *command = line->commandC;
    const bool wait = line->wait != 0;
    auto path = [this](const SParameter &filename) {
        const CHAR8 *found = m_fileSearch != nullptr
                                 ? m_fileSearch->GetDataFilePath(TextOf(filename))
                                 : TextOf(filename);
        return std::string(found != nullptr ? found : "");
    };

    if (Is(command, "open")) {
        const SParameter &name = slot("name");
        const SParameter &filename = slot("filename");
        Movie *movie = getMovieByname(TextOf(name));
        if (movie == nullptr) {
            movie = addMovie();
            if (movie == nullptr) {
                return;
            }
            movie->SetName(TextOf(name));
        }
        const std::string file = path(filename);
        movie->Open(file.c_str());
    } else if (Is(command, "play")) {
        const SParameter &name = slot("name");
        const SParameter &from = slot("from");
        const SParameter &to = slot("to");
        const SParameter &speed = slot("speed");
        const SParameter &repeat = slot("repeat");
        Movie *movie = getMovieByname(TextOf(name));
        if (movie == nullptr) {
            return;
        }
        movie->Play(CommandValues::MovieTime(from, *movie), CommandValues::MovieTime(to, *movie),
                    speed.number, static_cast<uINT32>(CommandValues::Integer(repeat)), m_skipNow);
        movie->SetPlayAsync(wait, -1.0f);
    } else if (Is(command, "wait_play")) {
        const SParameter &name = slot("name");
        const SParameter &time = slot("time");
        Movie *movie = getMovieByname(TextOf(name));
        if (movie != nullptr) {
            movie->SetPlayAsync(true, CommandValues::MovieTime(time, *movie));
        }
    } else if (Is(command, "playfile")) {
        const SParameter &filename = slot("filename");
        const SParameter &from = slot("from");
        const SParameter &to = slot("to");
        const SParameter &speed = slot("speed");
        const SParameter &repeat = slot("repeat");
        Movie *movie = getMovieByname(kPlayFileMovieName);
        if (movie == nullptr) {
            movie = addMovie();
            if (movie == nullptr) {
                return;
            }
            movie->SetName(kPlayFileMovieName);
        }
        // Frame counts use the file played before: the new one is not open yet.
        const FLOAT32 start = CommandValues::MovieTime(from, *movie);
        const FLOAT32 end = CommandValues::MovieTime(to, *movie);
        const std::string file = path(filename);
        movie->PlayFile(file.c_str(), start, end, speed.number,
                        static_cast<uINT32>(CommandValues::Integer(repeat)), m_skipNow);
        movie->SetPlayFileAsync(wait, -1.0f);
    } else if (Is(command, "wait_playfile")) {
        const SParameter &time = slot("time");
        Movie *movie = getMovieByname(kPlayFileMovieName);
        if (movie != nullptr) {
            movie->SetPlayFileAsync(true, CommandValues::MovieTime(time, *movie));
        }
    } else if (Is(command, "stop") || Is(command, "pause") || Is(command, "resume")) {
        const SParameter &name = slot("name");
        Movie *movie = getMovieByname(TextOf(name));
        if (movie == nullptr) {
            return;
        }
        if (Is(command, "stop")) {
            movie->Stop();
        } else if (Is(command, "pause")) {
            movie->Pause();
        } else {
            movie->Resume();
        }
    } else if (Is(command, "goto")) {
        const SParameter &name = slot("name");
        const SParameter &time = slot("time");
        Movie *movie = getMovieByname(TextOf(name));
        if (movie != nullptr) {
            movie->Goto(CommandValues::MovieTime(time, *movie));
        }
    }
}

void QorvPlayer::TriggerSound(Doit *line) {
    auto slot = [line](const CHAR8 *key) -> const SParameter & {
        return CommandValues::At(line, Lookfor(line, key));
    };
    const CHAR8 *command = line->commandC;
    const bool wait = line->wait != 0;
    auto path = [this](const SParameter &filename) {
        const CHAR8 *found = m_fileSearch != nullptr
                                 ? m_fileSearch->GetDataFilePath(TextOf(filename))
                                 : TextOf(filename);
        return std::string(found != nullptr ? found : "");
    };

    if (Is(command, "open")) {
        const SParameter &name = slot("name");
        const SParameter &filename = slot("filename");
        Sound *sound = getSoundByname(TextOf(name));
        if (sound == nullptr) {
            sound = addSound();
            if (sound == nullptr) {
                return;
            }
            sound->SetName(TextOf(name));
        }
        const std::string file = path(filename);
        sound->Open(file.c_str());
    } else if (Is(command, "play")) {
        const SParameter &name = slot("name");
        const SParameter &from = slot("from");
        const SParameter &to = slot("to");
        const SParameter &repeat = slot("repeat");
        Sound *sound = getSoundByname(TextOf(name));
        if (sound == nullptr) {
            return;
        }
        // Sounds take every time as seconds, frame counts too.
        sound->Play(from.number, to.number, static_cast<uINT32>(CommandValues::Integer(repeat)),
                    m_skipNow);
        sound->SetPlayAsync(wait);
    } else if (Is(command, "wait_play")) {
        Sound *sound = getSoundByname(TextOf(slot("name")));
        if (sound != nullptr) {
            sound->SetPlayAsync(true);
        }
    } else if (Is(command, "playfile")) {
        const SParameter &filename = slot("filename");
        const SParameter &from = slot("from");
        const SParameter &to = slot("to");
        const SParameter &repeat = slot("repeat");
        // The sound is named by the file name as the script wrote it.
        Sound *sound = getSoundByname(TextOf(filename));
        if (sound == nullptr) {
            sound = addSound();
            if (sound == nullptr) {
                return;
            }
            sound->SetName(TextOf(filename));
        }
        const std::string file = path(filename);
        sound->PlayFile(file.c_str(), from.number, to.number,
                        static_cast<uINT32>(CommandValues::Integer(repeat)), m_skipNow);
        sound->SetPlayFileAsync(wait);
    } else if (Is(command, "wait_playfile")) {
        Sound *sound = getSoundByname(TextOf(slot("filename")));
        if (sound != nullptr) {
            sound->SetPlayFileAsync(true);
        }
    } else if (Is(command, "stop")) {
        const SParameter &name = slot("name");
        if (CommandValues::IsWord(name, "all")) {
            Sound::StopAll();
            return;
        }
        Sound *sound = getSoundByname(TextOf(name));
        if (sound != nullptr) {
            sound->Stop();
        }
    } else if (Is(command, "pause") || Is(command, "resume")) {
        Sound *sound = getSoundByname(TextOf(slot("name")));
        if (sound == nullptr) {
            return;
        }
        if (Is(command, "pause")) {
            sound->Pause();
        } else {
            sound->Resume();
        }
    } else if (Is(command, "goto")) {
        const SParameter &name = slot("name");
        const SParameter &time = slot("time");
        Sound *sound = getSoundByname(TextOf(name));
        if (sound != nullptr) {
            sound->Goto(time.number);
        }
    } else if (Is(command, "fade")) {
        const SParameter &name = slot("name");
        const ValueSoundLevel level = CommandValues::SoundLevel(slot("level"));
        const ValueSoundFade speed = CommandValues::SoundFade(slot("speed"));
        Sound *sound = getSoundByname(TextOf(name));
        if (sound != nullptr) {
            sound->Fade(level, speed, m_skipNow);
            sound->SetFadeAsync(wait);
        }
    } else if (Is(command, "wait_fade")) {
        Sound *sound = getSoundByname(TextOf(slot("name")));
        if (sound != nullptr) {
            sound->SetFadeAsync(true);
        }
    } else if (Is(command, "level")) {
        const SParameter &name = slot("name");
        const ValueSoundLevel level = CommandValues::SoundLevel(slot("level"));
        Sound *sound = getSoundByname(TextOf(name));
        if (sound != nullptr) {
            sound->Level(level);
        }
    }
}

} // namespace qorv
