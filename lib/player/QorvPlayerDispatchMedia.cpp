// The dispatcher's handlers of drawings, the title, the super, movies and sounds. Each reads
// its keys, converts what does not need the object, finds (or makes) the object, then calls it
// and stores the line's wait in its handshake. Results are ignored: the objects report their
// own failures. Movies and sounds share their opening, playing and stopping.
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "QorvPlayer.h"
#include "sound/Sound.h"
#include "foundation/FileSearch.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "player/CommandReader.h"
#include "scene/Drawing.h"
#include "scene/Movie.h"
#include "script/Doit.h"

namespace qorv {

namespace {

//! The internal movie of movie:playfile.
const CHAR8 *const kPlayFileMovieName = "/* MovieName=For=PlayFileCommand */";
//! The player's message for a movie named by URL.
const unsigned int kMovieByUrl = 48;
const unsigned int kFromPastEnd = 72;
const unsigned int kToBeforeFrom = 73;
const unsigned int kToBeforeFromPlaysOn = 74;
const unsigned int kParentMissing = 77;
const unsigned int kParentRefused = 78;
const unsigned int kOwnParent = 79;
const unsigned int kGotoPastEnd = 80;

//! Seconds as a reader writes them: two decimals at most, no trailing zeros ("3", "2.5").
CSTRING Seconds(DOUBLE64 seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    CSTRING written = text;
    while (written.find('.') != CSTRING::npos && (written.back() == '0' || written.back() == '.'))
        written.pop_back();
    return written;
}

} // namespace

//! The drawing, title, super, movie and sound commands of one line. A friend of the player:
//! it finds and makes its objects.
class MediaCommands : public CommandReader {
public:
    MediaCommands(QorvPlayer &player, const Doit *line)
        : CommandReader(line, player.m_fileSearch), m_player(player) {}

    void DrawingOpenBase();
    void DrawingSetText();
    void DrawingSetImage();
    void DrawingDisplay();
    void DrawingPosition();
    void DrawingMove();
    void DrawingWaitMove();
    void DrawingStop();

    void TitleOn();
    void TitleOff();
    void SuperOn();
    void SuperOff();

    // Movies and sounds alike.
    template <class Media> void Open();
    template <class Media> void Play();
    template <class Media> void Stop();
    template <class Media> void Pause();
    template <class Media> void Resume();
    template <class Media> void Goto();

    void MovieWaitPlay();
    void MoviePlayFile();
    void MovieWaitPlayFile();
    //! The line names its movie by URL: told, and the line does nothing (movies play local
    //! files only).
    bool MovieByUrl() const;

    void SoundWaitPlay();
    void SoundPlayFile();
    void SoundWaitPlayFile();
    void SoundStop();
    void SoundFade();
    void SoundWaitFade();
    void SoundLevel();

private:
    //! A drawing word of `kind` (the drawing's own lists).
    template <class E> E Keyword(const CHAR8 *key, E_DRAWING_PARAMETER_KIND kind) const {
        return static_cast<E>(DrawingWord(key, kind));
    }
    //! A text or image whose written parent was not taken: it stands alone, hidden unless
    //! displayed, or (named as its own parent) it replaced its base's values. "none" asks for
    //! no parent.
    void TellParent(const Drawing &drawing) const {
        const CHAR8 *parent = Text("parent");
        if (Slot("parent").state != E_PARAMETER_STATE_GIVEN || parent == nullptr ||
            *parent == '\0' || CommandValues::Equals(parent, "none"))
            return;
        switch (drawing.GetParentTaken()) {
        case Drawing::ParentTaken::kMissing:
            TellWith(kParentMissing, parent, Text("name"));
            break;
        case Drawing::ParentTaken::kRefused:
            TellWith(kParentRefused, parent, Text("name"));
            break;
        case Drawing::ParentTaken::kItself:
            TellWith(kOwnParent, parent);
            break;
        case Drawing::ParentTaken::kTaken:
            break;
        }
    }
    //! The drawing the line names; null, told in the log, when there is none.
    Drawing *NamedDrawing() const {
        return Told(m_player.getDrawingByname(Text("name")), Text("name"));
    }

    //! The movie or sound of that name; null for none.
    Movie *Named(const CHAR8 *name, Movie *) const { return m_player.getMovieByname(name); }
    Sound *Named(const CHAR8 *name, Sound *) const { return m_player.getSoundByname(name); }
    template <class Media> Media *Named(const CHAR8 *name) const {
        return Named(name, static_cast<Media *>(nullptr));
    }
    //! The movie or sound the script names; null, told in the log, when there is none.
    template <class Media> Media *Found(const CHAR8 *name) const {
        return Told(Named<Media>(name), name);
    }
    //! The movie or sound of that name, made (and named) when there is none.
    Movie *Added(Movie *) const { return m_player.addMovie(); }
    Sound *Added(Sound *) const { return m_player.addSound(); }
    template <class Media> Media *NamedOrAdded(const CHAR8 *name) const {
        return FoundOrAdded(Named<Media>(name), name,
                            [this] { return Added(static_cast<Media *>(nullptr)); });
    }
    //! A time of the line: movies count frames ("Nf") too, sounds take every time as seconds.
    FLOAT32 TimeOf(const CHAR8 *key, TimeRule rule, const Movie &movie) const {
        return CommandValues::MovieTime(Timed(key, rule), movie);
    }
    FLOAT32 TimeOf(const CHAR8 *key, TimeRule rule, const Sound &) const {
        return Timed(key, rule).number;
    }
    //! The repeat count; one of 0 or less plays for ever.
    uINT32 Repeat() const { return static_cast<uINT32>(Integer("repeat")); }
    //! A play of `seconds` (its repeats included, at its speed) that lasts beyond the longest
    //! line is told by its repeat count, or by `file` when a single round is too long, and not
    //! waited for.
    void BoundPlay(double seconds, const CHAR8 *file) const {
        const std::int32_t repeat = Integer("repeat");
        Bounded(seconds, repeat == 1 ? file : "repeat");
    }
    //! A play from `from` to `to` (seconds; a `to` of 0 or below is the end) of a movie or
    //! sound `name` that lasts `length` seconds: a start at or past the end, or an end before
    //! the start, plays nothing, or (a sound's end) all that follows the start; told once.
    void TellPlayRange(FLOAT32 from, FLOAT32 to, DOUBLE64 length, const CHAR8 *name,
                       bool soundPlaysOn) const {
        if (!(length > 0.0) || !(from > 0.0f))
            return;
        if (from >= length) {
            TellWith(kFromPastEnd, Text("from"), name, Seconds(length).c_str());
        } else if (to > 0.0f && to < from) {
            TellWith(soundPlaysOn ? kToBeforeFromPlaysOn : kToBeforeFrom, Text("to"), Text("from"),
                     name);
        }
    }
    //! A sound's position at or past its end is told with the time and the length, and not
    //! taken: the sound device would refuse it in words of its own. A movie finds its own end.
    bool PastTheEnd(FLOAT32, const Movie &) const { return false; }
    bool PastTheEnd(FLOAT32 time, const Sound &sound) const {
        const DOUBLE64 length = sound.PlaySeconds(0.0f, 0.0f, 1);
        if (!(length > 0.0) || time < length) {
            return false;
        }
        TellWith(kGotoPastEnd, Text("time"), Text("name"), Seconds(length).c_str());
        return true;
    }
    void Start(Movie &movie) const {
        const FLOAT32 from = TimeOf("from", kPositionOrAll, movie);
        const FLOAT32 to = TimeOf("to", kPositionOrAll, movie);
        const FLOAT32 speed = Speed("speed");
        TellPlayRange(from, to, movie.PlaySeconds(0.0f, 0.0f, 1.0f, 1), Text("name"), false);
        BoundPlay(movie.PlaySeconds(from, to, speed, Repeat()), "name");
        movie.Play(from, to, speed, Repeat(), m_player.m_skipNow);
        movie.SetPlayAsync(Waits(), -1.0f);
    }
    void Start(Sound &sound) const {
        const FLOAT32 from = TimeOf("from", kPositionOrAll, sound);
        const FLOAT32 to = TimeOf("to", kPositionOrAll, sound);
        TellPlayRange(from, to, sound.PlaySeconds(0.0f, 0.0f, 1), Text("name"), true);
        BoundPlay(sound.PlaySeconds(from, to, Repeat()), "name");
        sound.Play(from, to, Repeat(), m_player.m_skipNow);
        sound.SetPlayAsync(Waits());
    }

    QorvPlayer &m_player;
};

void MediaCommands::DrawingOpenBase() {
    std::int32_t colour = 0;
    const std::int32_t alpha = CommandValues::BaseAlpha(Slot("color"), colour);
    Drawing *drawing = m_player.FindOrAddDrawing(Text("name"));
    if (drawing == nullptr) {
        return;
    }
    drawing->OpenBase(Unit("x"), Unit("y"),
                      Keyword<E_DRAWING_REFMODE>("refmode", E_DRAWING_PARAMETER_KIND_REFMODE),
                      Unit("height"), Unit("width"), Integer("layer"), static_cast<uINT32>(colour),
                      alpha);
}

void MediaCommands::DrawingSetText() {
    std::int32_t colour = 0;
    const std::int32_t alpha =
        CommandValues::TextAlpha(Checked("halftone"), Slot("basecolor"), colour);
    Drawing *drawing = m_player.FindOrAddDrawing(Text("name"));
    if (drawing == nullptr) {
        return;
    }
    drawing->SetText(
        Text("parent"), Text("text"), Unit("x"), Unit("y"),
        Keyword<E_DRAWING_REFMODE>("refmode", E_DRAWING_PARAMETER_KIND_REFMODE), Unit("height"),
        Unit("width"), Keyword<E_DRAWING_TEXT_ALIGN>("align", E_DRAWING_PARAMETER_KIND_TEXT_ALIGN),
        Keyword<E_DRAWING_TEXT_OVERTEXT>("overtext", E_DRAWING_PARAMETER_KIND_OVERTEXT),
        Keyword<E_DRAWING_TEXT_LANGUAGE>("language", E_DRAWING_PARAMETER_KIND_LANGUAGE),
        static_cast<uINT32>(colour), alpha, true);
    TellParent(*drawing);
}

void MediaCommands::DrawingSetImage() {
    Drawing *drawing = m_player.FindOrAddDrawing(Text("name"));
    if (drawing == nullptr) {
        return;
    }
    const FoundFile file = Path("filename", true);
    TellNoFile("filename", file);
    drawing->SetImage(
        Text("parent"), file.OrNull(), Unit("x"), Unit("y"),
        Keyword<E_DRAWING_REFMODE>("refmode", E_DRAWING_PARAMETER_KIND_REFMODE), Unit("height"),
        Unit("width"),
        Keyword<E_DRAWING_IMAGE_ALIGN>("align", E_DRAWING_PARAMETER_KIND_IMAGE_ALIGN),
        Keyword<E_DRAWING_IMAGE_ASPECT>("aspect", E_DRAWING_PARAMETER_KIND_IMAGE_ASPECT));
    TellParent(*drawing);
}

void MediaCommands::DrawingDisplay() {
    if (Drawing *drawing = NamedDrawing()) {
        drawing->Display(
            Keyword<E_DRAWING_DISPLAY_SWITCH>("switch", E_DRAWING_PARAMETER_KIND_ON_OFF));
    }
}

void MediaCommands::DrawingPosition() {
    if (Drawing *drawing = NamedDrawing()) {
        DrawingPlacement placement;
        placement.x = NamedUnit("x");
        placement.y = NamedUnit("y");
        placement.roll = NamedNumber("roll");
        placement.layer = NamedInteger("layer");
        drawing->Position(placement);
    }
}

void MediaCommands::DrawingMove() {
    if (Drawing *drawing = NamedDrawing()) {
        DrawingMoveRequest move;
        move.x = NamedUnit("x");
        move.y = NamedUnit("y");
        move.roll = NamedNumber("roll");
        move.height = NamedUnit("height");
        move.width = NamedUnit("width");
        // Speed 0 moves at once.
        move.speed = CommandValues::DrawingSpeed(Timed("speed", kZeroOrMore));
        move.skip = m_player.m_skipNow;
        drawing->Move(move);
        drawing->SetMoveAsync(Waits());
    }
}

void MediaCommands::DrawingWaitMove() {
    if (Drawing *drawing = NamedDrawing()) {
        drawing->SetMoveAsync(true);
    }
}

void MediaCommands::DrawingStop() {
    if (Drawing *drawing = NamedDrawing()) {
        drawing->Stop();
    }
}

void MediaCommands::TitleOn() {
    Drawing *title = Drawing::GetInstanceTitle(m_player.m_captionDrawing);
    if (title == nullptr) {
        title = m_player.addDrawing();
        if (title == nullptr) {
            return;
        }
        title->InitTitle();
    }
    const CHAR8 *background = Text("bg");
    FoundFile picture;
    // Colour bars and colours as written (a code with or without its '#'); anything else may
    // name a picture.
    const CHAR8 *code = background != nullptr && *background == '#' ? background + 1 : background;
    if (background != nullptr && !CommandValues::Equals(background, "colorbar") &&
        !IsColorName(background) && !IsColorCode(code) && m_player.m_fileSearch != nullptr) {
        picture = Path("bg");
        TellNoFile("bg", picture);
        background = picture.OrNull();
    }
    title->TitleOn(background, Text("text"), true);
}

void MediaCommands::TitleOff() {
    if (Drawing *title = Drawing::GetInstanceTitle(m_player.m_captionDrawing)) {
        title->TitleOff();
    }
}

void MediaCommands::SuperOn() {
    Drawing *super = Drawing::GetInstanceSuper(m_player.m_captionDrawing);
    if (super == nullptr) {
        super = m_player.addDrawing();
        if (super == nullptr) {
            return;
        }
        super->InitSuper();
    }
    super->SuperOn(Text("text"), Unit("x"), Unit("y"), true);
}

void MediaCommands::SuperOff() {
    if (Drawing *super = Drawing::GetInstanceSuper(m_player.m_captionDrawing)) {
        super->SuperOff();
    }
}

bool MediaCommands::MovieByUrl() const {
    // The scheme is ASCII: the bytes widened one by one are enough to tell it.
    const CHAR8 *value = Text("filename");
    const CSTRING text = value != nullptr ? value : "";
    if (!FileSearch::IsURL(WSTRING(text.begin(), text.end()).c_str())) {
        return false;
    }
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kMovieByUrl),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kMovieByUrl),
                            Place().c_str(), ObjectWord(), CommandWordText(), "filename", value);
    return true;
}

template <class Media> void MediaCommands::Open() {
    if (std::is_same<Media, Movie>::value && MovieByUrl()) {
        return;
    }
    if (Media *media = NamedOrAdded<Media>(Text("name"))) {
        // The file as named, a GIF too: its message names the writer's file, not a copy.
        const FoundFile file = Path("filename", true, false);
        media->Open(file.OrEmpty());
    }
}

template <class Media> void MediaCommands::Play() {
    if (Media *media = Found<Media>(Text("name"))) {
        Start(*media);
    }
}

template <class Media> void MediaCommands::Stop() {
    if (Media *media = Found<Media>(Text("name"))) {
        media->Stop();
    }
}

template <class Media> void MediaCommands::Pause() {
    if (Media *media = Found<Media>(Text("name"))) {
        media->Pause();
    }
}

template <class Media> void MediaCommands::Resume() {
    if (Media *media = Found<Media>(Text("name"))) {
        media->Resume();
    }
}

template <class Media> void MediaCommands::Goto() {
    if (Media *media = Found<Media>(Text("name"))) {
        const FLOAT32 time = TimeOf("time", kPosition, *media);
        if (!PastTheEnd(time, *media)) {
            media->Goto(time);
        }
    }
}

void MediaCommands::MovieWaitPlay() {
    if (Movie *movie = Found<Movie>(Text("name"))) {
        movie->SetPlayAsync(true, TimeOf("time", kPositionOrAll, *movie));
    }
}

void MediaCommands::MoviePlayFile() {
    if (MovieByUrl()) {
        return;
    }
    Movie *movie = NamedOrAdded<Movie>(kPlayFileMovieName);
    if (movie == nullptr) {
        return;
    }
    // Frame counts use the file played before: the new one is not open yet.
    const FLOAT32 start = TimeOf("from", kPositionOrAll, *movie);
    const FLOAT32 end = TimeOf("to", kPositionOrAll, *movie);
    const FoundFile file = Path("filename", true, false);
    const FLOAT32 speed = Speed("speed");
    const bool played =
        movie->PlayFile(file.OrEmpty(), start, end, speed, Repeat(), m_player.m_skipNow);
    // The file's length is known once it is open.
    if (played) {
        TellPlayRange(start, end, movie->PlaySeconds(0.0f, 0.0f, 1.0f, 1), Text("filename"), false);
        BoundPlay(movie->PlaySeconds(start, end, speed, Repeat()), "filename");
    }
    movie->SetPlayFileAsync(Waits(), -1.0f);
}

void MediaCommands::MovieWaitPlayFile() {
    if (Movie *movie = Named<Movie>(kPlayFileMovieName)) {
        movie->SetPlayFileAsync(true, TimeOf("time", kPositionOrAll, *movie));
    }
}

void MediaCommands::SoundWaitPlay() {
    if (Sound *sound = Found<Sound>(Text("name"))) {
        sound->SetPlayAsync(true);
    }
}

void MediaCommands::SoundPlayFile() {
    // The sound is named by the file name as the script wrote it.
    Sound *sound = NamedOrAdded<Sound>(Text("filename"));
    if (sound == nullptr) {
        return;
    }
    const FoundFile file = Path("filename", true, false);
    const FLOAT32 from = TimeOf("from", kPositionOrAll, *sound);
    const FLOAT32 to = TimeOf("to", kPositionOrAll, *sound);
    // The file's length is known once it is open.
    if (sound->PlayFile(file.OrEmpty(), from, to, Repeat(), m_player.m_skipNow)) {
        TellPlayRange(from, to, sound->PlaySeconds(0.0f, 0.0f, 1), Text("filename"), true);
        BoundPlay(sound->PlaySeconds(from, to, Repeat()), "filename");
    }
    sound->SetPlayFileAsync(Waits());
}

void MediaCommands::SoundWaitPlayFile() {
    if (Sound *sound = Found<Sound>(Text("filename"))) {
        sound->SetPlayFileAsync(true);
    }
}

void MediaCommands::SoundStop() {
    if (Is("name", "all")) {
        Sound::StopAll();
    } else {
        Stop<Sound>();
    }
}

void MediaCommands::SoundFade() {
    const ValueSoundLevel level = Level("level");
    const ValueSoundFade speed = CommandValues::SoundFade(Timed("speed", kAboveZero));
    if (Sound *sound = Found<Sound>(Text("name"))) {
        sound->Fade(level, speed, m_player.m_skipNow);
        sound->SetFadeAsync(Waits());
    }
}

void MediaCommands::SoundWaitFade() {
    if (Sound *sound = Found<Sound>(Text("name"))) {
        sound->SetFadeAsync(true);
    }
}

void MediaCommands::SoundLevel() {
    if (Sound *sound = Found<Sound>(Text("name"))) {
        sound->Level(Level("level"));
    }
}

namespace {

// Table order is comparison order.
const CommandHandler<MediaCommands> kDrawingCommands[] = {
    {"openbase", &MediaCommands::DrawingOpenBase},  {"settext", &MediaCommands::DrawingSetText},
    {"setimage", &MediaCommands::DrawingSetImage},  {"display", &MediaCommands::DrawingDisplay},
    {"position", &MediaCommands::DrawingPosition},  {"move", &MediaCommands::DrawingMove},
    {"wait_move", &MediaCommands::DrawingWaitMove}, {"stop", &MediaCommands::DrawingStop},
};

const CommandHandler<MediaCommands> kTitleCommands[] = {
    {"on", &MediaCommands::TitleOn},
    {"off", &MediaCommands::TitleOff},
};

const CommandHandler<MediaCommands> kSuperCommands[] = {
    {"on", &MediaCommands::SuperOn},
    {"off", &MediaCommands::SuperOff},
};

const CommandHandler<MediaCommands> kMovieCommands[] = {
    {"open", &MediaCommands::Open<Movie>},
    {"play", &MediaCommands::Play<Movie>},
    {"wait_play", &MediaCommands::MovieWaitPlay},
    {"playfile", &MediaCommands::MoviePlayFile},
    {"wait_playfile", &MediaCommands::MovieWaitPlayFile},
    {"stop", &MediaCommands::Stop<Movie>},
    {"pause", &MediaCommands::Pause<Movie>},
    {"resume", &MediaCommands::Resume<Movie>},
    {"goto", &MediaCommands::Goto<Movie>},
};

const CommandHandler<MediaCommands> kSoundCommands[] = {
    {"open", &MediaCommands::Open<Sound>},
    {"play", &MediaCommands::Play<Sound>},
    {"wait_play", &MediaCommands::SoundWaitPlay},
    {"playfile", &MediaCommands::SoundPlayFile},
    {"wait_playfile", &MediaCommands::SoundWaitPlayFile},
    {"stop", &MediaCommands::SoundStop},
    {"pause", &MediaCommands::Pause<Sound>},
    {"resume", &MediaCommands::Resume<Sound>},
    {"goto", &MediaCommands::Goto<Sound>},
    {"fade", &MediaCommands::SoundFade},
    {"wait_fade", &MediaCommands::SoundWaitFade},
    {"level", &MediaCommands::SoundLevel},
};

} // namespace

Drawing *QorvPlayer::FindOrAddDrawing(const CHAR8 *name) {
    return FoundOrAdded(getDrawingByname(name), name, [this] { return addDrawing(); });
}

void QorvPlayer::TriggerDrawing(Doit *line) {
    RunCommand(*this, line, kDrawingCommands);
}

void QorvPlayer::TriggerTitle(Doit *line) {
    RunCommand(*this, line, kTitleCommands);
}

void QorvPlayer::TriggerSuper(Doit *line) {
    RunCommand(*this, line, kSuperCommands);
}

void QorvPlayer::TriggerMovie(Doit *line) {
    RunCommand(*this, line, kMovieCommands);
}

void QorvPlayer::TriggerSound(Doit *line) {
    RunCommand(*this, line, kSoundCommands);
}

} // namespace qorv
