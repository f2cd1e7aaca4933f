/*
 * Turns a speaker and the spoken text into talk lines of script. Directions in brackets at the end
 * of the text are read first: a wait direction sets the wait value, and a caption makes a single
 * line here, while other text goes to a sentence splitter. A line is made by choosing a template
 * and the voice values of the character's current model, then putting the values into the
 * template's numbered slots. All of this reads the current models and the two settings tables in
 * the shared state, so these must be filled before any talk is built, and the talk speeds set up
 * after them.
 */
#include "entry/TalkLines.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/KeywordTable.h"
#include "entry/SentenceSplitter.h"

namespace plover {

namespace {

const wchar_t *const kRandom = L"random";
const wchar_t *const kNoBlocking = L"no blocking";
const wchar_t *const kBlocking = L"blocking";
const wchar_t *const kCaption = L"caption";
const std::size_t kCaptionLength = 7;

// The keyword is taken as a set of characters, any of which closes a bracket. With an empty
// keyword the search finds nothing and only the ASCII bracket counts.
bool isClosingBracket(const KeywordTable &keywords, wchar_t c) {
    return c == L')' || keywords.Get(KeywordId::toji_kakko).find(c) != std::wstring::npos;
}

std::size_t firstOpeningBracket(const KeywordTable &keywords, const std::wstring &text,
                                std::size_t from = 0) {
    return firstPosition(text.find(L'(', from),
                         FindWord(text, keywords.Get(KeywordId::kakko), from));
}

// find_last_of takes each character of the keyword as a bracket of its own, and gives npos for an
// empty keyword, so no check for empty is needed.
std::size_t lastOpeningBracket(const KeywordTable &keywords, const std::wstring &text) {
    return lastPosition(text.rfind(L'('), text.find_last_of(keywords.Get(KeywordId::kakko)));
}

// The whole direction has to equal the word, so "no blocking" is not taken for "blocking". An
// empty keyword is left out because an empty bracket "()" gives an empty direction, which would
// equal it.
bool isNoBlockingWord(const KeywordTable &keywords, const std::wstring &direction) {
    const std::wstring &noBlocking = keywords.Get(KeywordId::no_blocking);
    return direction == kNoBlocking || (!noBlocking.empty() && direction == noBlocking);
}

bool isBlockingWord(const KeywordTable &keywords, const std::wstring &direction) {
    const std::wstring &blocking = keywords.Get(KeywordId::blocking);
    return direction == kBlocking || (!blocking.empty() && direction == blocking);
}

//! The caption search over the brackets of `text`: true at the first bracket that holds the
//! caption word and a colon. `talkText` receives what stands before that bracket, `caption`
//! what follows the colon, both trimmed.
bool findCaption(const KeywordTable &keywords, const std::wstring &text, std::wstring &talkText,
                 std::wstring &caption) {
    // Every bracketed line is searched: positions in the text, nothing cut until found.
    const std::wstring_view captionWord(keywords.Get(KeywordId::caption));
    // The view points into `text` and copies nothing, so it holds only while `text` is unchanged.
    const auto part = [&text](std::pair<std::size_t, std::size_t> range) {
        return std::wstring_view(text.data() + range.first, range.second - range.first);
    };
    // A bracket without a caption is passed over and the search goes on one character later, so
    // brackets inside brackets are tried too.
    for (std::size_t p = firstOpeningBracket(keywords, text); p != std::wstring::npos;
         p = firstOpeningBracket(keywords, text, p + 1)) {
        // What follows the bracket, trimmed.
        auto rest = unblankedRange(keywords, text, p + 1, text.size());
        bool word = false;
        if (HasWordAt(part(rest), captionWord)) {
            rest = unblankedRange(keywords, text, rest.first + captionWord.size(), rest.second);
            word = true;
        } else if (HasWordAt(part(rest), std::wstring_view(kCaption, kCaptionLength))) {
            rest = unblankedRange(keywords, text, rest.first + kCaptionLength, rest.second);
            word = true;
        }
        // Everything after the colon becomes the caption, up to the end of `text`, so a caller
        // that uses the caption must cut the closing bracket off first. `talkText` must not be the
        // same string as `text`, which is read again after `talkText` is written.
        if (word && beginsWithColon(keywords, part(rest))) {
            const auto talk = unblankedRange(keywords, text, 0, p);
            talkText = text.substr(talk.first, talk.second - talk.first);
            const auto shown = unblankedRange(keywords, text, rest.first + 1, rest.second);
            caption = text.substr(shown.first, shown.second - shown.first);
            return true;
        }
    }
    return false;
}

//! Sentence splitting of talk text with the splitter its characters call for.
std::wstring splitTalk(ConversionState &state, const std::wstring &speaker,
                       const std::wstring &text, const std::wstring &wait) {
    if (!isCastSpeaker(state, speaker)) {
        return std::wstring();
    }
    const int flag = wait == L"yes" ? 1 : 0;
    // The choice is made once for the whole text: a single character outside ASCII sends all of it
    // to the Japanese splitter.
    return isAsciiText(text) ? splitEnglishTalk(state, speaker, text, flag)
                             : splitJapaneseTalk(state, speaker, text, flag);
}

//! The model settings of a character's model in one of the two tables; null when absent.
const ModelSettings *findModel(const std::map<wchar_t, CharacterSettings> &table, wchar_t letter,
                               const std::wstring &model) {
    // The pointer returned leads into the table itself, so it is good only while the table keeps
    // that entry.
    const auto character = table.find(letter);
    if (character == table.end()) {
        return nullptr;
    }
    const auto settings = character->second.find(model);
    return settings == character->second.end() ? nullptr : &settings->second;
}

bool hasAllVoiceValues(const ModelSettings &settings) {
    return !settings.lipsync.empty() && !settings.pitch.empty() && !settings.intonation.empty() &&
           !settings.volume.empty();
}

} // namespace

namespace {

//! The names the casting lines of a model element's text give ("character: casting( name=C,
//! ... )"), blanks left out.
std::vector<std::wstring> castNames(const std::wstring &text) {
    std::vector<std::wstring> names;
    std::wstring line;
    // The loop runs one step past the last character so that a last line without a line break is
    // handled like the others.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != L'\n') {
            if (text[at] != L' ' && text[at] != L'\t' && text[at] != L'\r')
                line += text[at];
            continue;
        }
        // Blanks are already gone from `line`, so the head is compared without them and any
        // spacing in the source matches.
        const std::wstring head = L"character:casting(";
        if (line.compare(0, head.size(), head) == 0) {
            // The name, between "name=" at a parameter's start and the next "," or ")".
            for (std::size_t p = head.size() - 1; p != std::wstring::npos;
                 p = line.find(L',', p + 1)) {
                // `p` stands on the "(" or "," before a parameter. Comparing right after it keeps
                // a parameter such as "filename=" from being taken for the name.
                if (line.compare(p + 1, 5, L"name=") != 0)
                    continue;
                // For `character: casting( name="A", x=1 )` the line is
                // `character:casting(name="A",x=1)`: `p` is 17, the name starts at 23 and ends
                // before the comma, and without its quotes it is A. When no "," or ")" follows,
                // the count is larger than what is left and substr takes the rest of the line.
                std::wstring name = line.substr(p + 6, line.find_first_of(L",)", p + 6) - p - 6);
                name.erase(std::remove(name.begin(), name.end(), L'"'), name.end());
                names.push_back(name);
                break;
            }
        }
        line.clear();
    }
    return names;
}

} // namespace

bool isCastSpeaker(const ConversionState &state, const std::wstring &speaker) {
    // Only the first letter of the speaker is looked at, here and in the lookups below.
    if (speaker.empty() || speaker[0] < L'A' || speaker[0] > state.lastCharacterLetter) {
        return false;
    }
    // Within the number of characters, a letter no model element casts has no voice either.
    const auto current = state.currentModelByCharacter.find(speaker[0]);
    if (current == state.currentModelByCharacter.end())
        return false;
    const ModelSettings *model =
        findModel(state.settingsByJapaneseName, speaker[0], current->second);
    // One table with the current model is enough; the voice values are not checked here but when
    // the template is chosen.
    if (model == nullptr)
        model = findModel(state.settingsByEnglishName, speaker[0], current->second);
    if (model == nullptr)
        return false;
    // A model of the letter's elements that only opens a model (one a direction switches to)
    // leaves the character where another of them cast it.
    for (const auto *table : {&state.settingsByJapaneseName, &state.settingsByEnglishName}) {
        const auto models = table->find(speaker[0]);
        if (models == table->end())
            continue;
        for (const auto &named : models->second) {
            if (castsOwnLetter(named.second, speaker[0]))
                return true;
        }
    }
    // Reached when the letter has a current model but none of its models in either table casts it,
    // for example when the texts for B only cast A.
    return false;
}

bool castsOwnLetter(const ModelSettings &model, wchar_t letter) {
    const std::vector<std::wstring> names = castNames(model.text);
    return std::find(names.begin(), names.end(), std::wstring(1, letter)) != names.end();
}

// Gives the first cast name that is not exactly this letter, as a whole and not cut to one letter;
// empty when there is none.
std::wstring otherCastLetter(const std::wstring &text, wchar_t letter) {
    for (const std::wstring &name : castNames(text)) {
        if (name != std::wstring(1, letter))
            return name;
    }
    return std::wstring();
}

std::wstring buildTalkLines(ConversionState &state, std::wstring speaker, std::wstring text) {
    if (speaker.empty() || text.empty()) {
        return std::wstring();
    }
    // Done before the speaker is checked, so the body counts as started even when the talk is
    // dropped for a speaker outside the cast.
    markBodyStarted(state);
    const KeywordTable &keywords = state.keywords;
    // Quotes are escaped once, before the text is taken apart, so that the spoken text and the
    // caption cut from it are both covered.
    escapeQuotes(text);
    std::wstring work = text;
    std::wstring wait = L"yes";

    // Brackets count only in a text that ends with a closing bracket.
    if (!isClosingBracket(keywords, work.back())) {
        return splitTalk(state, speaker, text, wait);
    }
    work.pop_back();
    work = trimBlanks(keywords, work);
    const std::size_t last = lastOpeningBracket(keywords, work);
    if (last == std::wstring::npos) {
        // From here on `work` has lost its closing bracket while `text` is still whole. Text
        // without a known direction is therefore spoken with its brackets.
        return splitTalk(state, speaker, text, wait);
    }

    // A wait direction counts only in the last bracket.
    const std::wstring direction = trimBlanks(keywords, work.substr(last + 1));
    const bool isNoBlocking = isNoBlockingWord(keywords, direction);
    if (isNoBlocking || isBlockingWord(keywords, direction)) {
        if (isNoBlocking) {
            wait = L"no";
        }
        work = trimBlanks(keywords, work.substr(0, last));
        const std::wstring &closing = keywords.Get(KeywordId::toji_kakko);
        const bool endsClosed = !work.empty() && (work.back() == L')' ||
                                                  (!closing.empty() && work.back() == closing[0]));
        // `work` is empty when the text was nothing but the wait direction, hence the check before
        // back().
        if (!endsClosed) {
            return splitTalk(state, speaker, work, wait);
        }
        // A caption may stand before the wait direction. "Hello (caption: Hi) (no blocking)" has
        // become "Hello (caption: Hi)" here; with its bracket cut it gives the talk "Hello" and
        // the caption "Hi", with wait "no".
        text = work;
        work.pop_back();
        work = trimBlanks(keywords, work);
    }

    std::wstring talkText;
    std::wstring caption;
    if (!findCaption(keywords, work, talkText, caption)) {
        return splitTalk(state, speaker, text, wait);
    }
    // A caption line is one line: its text is not split into sentences.
    if (!isCastSpeaker(state, speaker)) {
        return std::wstring();
    }
    std::wstring line;
    if (!fillTalkLine(state, speaker, talkText, caption, wait, true, line)) {
        return std::wstring();
    }
    return line;
}

// Gives the position of a last bracket that is never closed and has words on both sides: 6 for
// "Hello (caption: Hi", npos for "(Hello" or "Hello (". Changes nothing in the text.
std::size_t unclosedBracketAtEnd(const ConversionState &state, const std::wstring &text) {
    const KeywordTable &keywords = state.keywords;
    const std::size_t open = lastOpeningBracket(keywords, text);
    if (open == std::wstring::npos || open == 0) {
        return std::wstring::npos;
    }
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (isClosingBracket(keywords, text[i])) {
            return std::wstring::npos;
        }
    }
    const bool wordsBefore = !trimBlanks(keywords, text.substr(0, open)).empty();
    const bool wordsIn = !trimBlanks(keywords, text.substr(open + 1)).empty();
    return wordsBefore && wordsIn ? open : std::wstring::npos;
}

// `open` must be the position of a bracket: npos would wrap to 0 in `open + 1` and the whole text
// would be taken for the direction.
std::wstring closeTalkBracket(ConversionState &state, const std::wstring &text, std::size_t open) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring closed = text + L")";
    const std::wstring inside = trimBlanks(keywords, text.substr(open + 1));
    // A bracket that proves to be a caption or wait direction is kept and closed, so that
    // buildTalkLines can read it. The caption search covers the whole text, so a caption in an
    // earlier bracket keeps the last one too.
    if (hasCaptionDirection(state, closed) || isNoBlockingWord(keywords, inside) ||
        isBlockingWord(keywords, inside)) {
        return closed;
    }
    // Other words in the bracket are dropped with it: "Hello (smiling" becomes "Hello".
    return trimBlanks(keywords, text.substr(0, open));
}

bool hasCaptionDirection(ConversionState &state, const std::wstring &text) {
    std::wstring talkText;
    std::wstring caption;
    return findCaption(state.keywords, text, talkText, caption);
}

// The output strings are written only at the end, so they keep their old contents when the result
// is false.
bool chooseTalkTemplate(ConversionState &state, std::wstring speaker, std::wstring &talkTemplate,
                        std::wstring &lipsync, std::wstring &speed, std::wstring &pitch,
                        std::wstring &intonation, std::wstring &volume) {
    if (speaker.empty()) {
        return false;
    }
    const wchar_t letter = speaker[0];
    const auto current = state.currentModelByCharacter.find(letter);
    if (current == state.currentModelByCharacter.end()) {
        return false;
    }
    // All four voice values come from one table: the Japanese one when it has them all.
    const ModelSettings *model = findModel(state.settingsByJapaneseName, letter, current->second);
    // One empty value is enough to leave the Japanese record for the English one. The English
    // record is then taken even with empty values, and without one the choice fails.
    if (model == nullptr || !hasAllVoiceValues(*model)) {
        model = findModel(state.settingsByEnglishName, letter, current->second);
        if (model == nullptr) {
            return false;
        }
    }
    const auto talkSpeed = state.characters.talkSpeed.find(letter);
    const std::wstring speedText =
        talkSpeed == state.characters.talkSpeed.end() ? L"1.0" : talkSpeed->second;

    // While a picture is shown the templates come from a store of their own, with its own switch
    // text.
    SwitchedStore &store = state.pictureShown ? state.subimagetalk : state.talk;
    const std::wstring own(1, letter);
    std::wstring key;
    // Templates stored under the character's letter come before the shared ones under "$".
    if (store.store.Count(own) > 0) {
        key = own;
    } else if (store.store.Count(L"$") > 0) {
        key = L"$";
    } else {
        return false;
    }
    std::wstring chosen;
    if (store.switchText == kRandom || store.switchText == kToggle) {
        chosen = store.store.Get(key, store.switchText, state.random);
    } else {
        // Neither mode: the key's next number, which only "toggle" moves on; a copy takes the
        // turn so that the store's own counter stays.
        CommandTemplateStore turn = store.store;
        chosen = turn.Get(key, kToggle, state.random);
    }
    if (chosen.empty()) {
        return false;
    }
    talkTemplate = chosen;
    lipsync = model->lipsync;
    speed = speedText;
    pitch = model->pitch;
    intonation = model->intonation;
    volume = model->volume;
    return true;
}

// Goes through the template once and never looks at inserted values again, so a "$3" in the spoken
// text stays as written. Only one digit is read: "$10" is the value of "$1" followed by 0.
std::wstring fillPlaceholders(const std::wstring &talkTemplate, const std::wstring *const values[9],
                              bool firstTextOnly) {
    std::wstring line;
    line.reserve(talkTemplate.size());
    bool textPlaced = false;
    for (std::size_t i = 0; i < talkTemplate.size(); ++i) {
        const wchar_t c = talkTemplate[i];
        const wchar_t next = i + 1 < talkTemplate.size() ? talkTemplate[i + 1] : L'\0';
        if (c != L'$' || next < L'1' || next > L'9') {
            line += c;
            continue;
        }
        const int index = next - L'1';
        if (index == 1 && firstTextOnly) {
            // A later "$2" stays in the line: the "$" is added here and the digit by the next step
            // of the loop.
            if (textPlaced) {
                line += c;
                continue;
            }
            textPlaced = true;
        }
        line += *values[index];
        ++i;
    }
    return line;
}

bool fillTalkLine(ConversionState &state, const std::wstring &speaker, const std::wstring &text,
                  const std::wstring &caption, const std::wstring &wait, bool firstTextOnly,
                  std::wstring &line) {
    std::wstring talkTemplate;
    std::wstring lipsync;
    std::wstring speed;
    std::wstring pitch;
    std::wstring intonation;
    std::wstring volume;
    if (!chooseTalkTemplate(state, speaker, talkTemplate, lipsync, speed, pitch, intonation,
                            volume)) {
        return false;
    }
    // The order gives the slot numbers: "$1" is the speaker, "$2" the text, "$4" the caption and
    // "$9" the wait value. Changing it changes what the templates mean.
    const std::wstring *const values[9] = {&speaker, &text,       &lipsync, &caption, &speed,
                                           &pitch,   &intonation, &volume,  &wait};
    line = fillPlaceholders(talkTemplate, values, firstTextOnly);
    // Set only once a line has been made, so a failed choice leaves the state of the caption
    // before it.
    state.captionSpeaker = speaker;
    state.captionStillSpoken = wait != L"yes";
    return true;
}

// Unlike the four voice values, the speed is looked up alone and may come from the English table
// while the others come from the Japanese one. A character without a speed in either keeps its
// earlier entry; with no entry at all, chooseTalkTemplate uses 1.0.
void initTalkSpeeds(ConversionState &state) {
    for (const auto &current : state.currentModelByCharacter) {
        const ModelSettings *model =
            findModel(state.settingsByJapaneseName, current.first, current.second);
        if (model == nullptr || model->speed.empty()) {
            model = findModel(state.settingsByEnglishName, current.first, current.second);
        }
        if (model != nullptr && !model->speed.empty()) {
            state.characters.talkSpeed[current.first] = model->speed;
        }
    }
}

} // namespace plover
