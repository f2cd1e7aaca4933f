#include "entry/FilConverter.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <string_view>

#include "description/FilDescription.h"
#include "directions/CharacterDirectionBuilder.h"
#include "directions/SceneDirectionBuilder.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"
#include "entry/InitializationBlock.h"
#include "entry/TagLines.h"
#include "entry/TalkLines.h"
#include "foundation/QorvException.h"
#include "platform/CodePage.h"
#include "platform/MemoryPages.h"

namespace plover {

namespace {

const wchar_t *const kHeader = L"//! QORV Version 3.0\n";
const wchar_t *const kPlayFromHere = L"playfromhere()\n";
const wchar_t *const kEnd = L"end()\n";
const wchar_t *const kNoSpeaker = L"NO";

std::int64_t SystemSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

//! Begins with an opening bracket and ends with a closing one.
bool isBracketed(const KeywordTable &keywords, const std::wstring &content) {
    if (content.empty() ||
        !(HasWordAt(content, L"(") || HasWordAt(content, keywords.Get(KeywordId::kakko)))) {
        return false;
    }
    const wchar_t last = content.back();
    return last == L')' || keywords.Get(KeywordId::toji_kakko).find(last) != std::wstring::npos;
}

//! A failed keyword load ends the conversion: no builder may read a slot without text.
[[noreturn]] void ThrowKeywordFailure(const KeywordTable &keywords) {
    const std::string key = KeywordTable::KeyName(keywords.FailedKey());
    const std::string reason = KeywordTable::FailureText(keywords.Failure());
    std::wstring message = L"Cannot load keyword '" + std::wstring(key.begin(), key.end()) +
                           L"' from " + keywords.LastPath() + L": " +
                           std::wstring(reason.begin(), reason.end()) + L".";
    std::string narrow;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kShiftJis, message.data(),
                                       message.size(), narrow);
    throw qorv::QorvException(__FILE__, __LINE__, narrow.c_str());
}

//! Kana or kanji anywhere in the text (half-width katakana included).
bool hasJapaneseLetters(const std::wstring &text) {
    for (const wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) ||
            (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
            (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF66 && u <= 0xFF9F)) {
            return true;
        }
    }
    return false;
}

//! A refusal of the whole conversion, in the form the host shows.
[[noreturn]] void ThrowRefusal(const std::string &text) {
    throw qorv::QorvException(__FILE__, __LINE__, text.c_str());
}

//! Refuses a FIL text or staging over the limit before anything of it is copied.
void RefuseOversized(std::size_t inputSize, std::size_t stagingSize) {
    for (const auto &[what, size] : {std::make_pair("FIL text", inputSize),
                                     std::make_pair("staging description", stagingSize)}) {
        if (size > kFilTextLimit) {
            ThrowRefusal(std::string("The ") + what + " holds " + std::to_string(size) +
                         " characters, more than the " + std::to_string(kFilTextLimit >> 20) +
                         " MiB a FIL text or staging may hold; it is not converted.");
        }
    }
}

// What the sizing call keeps for the filling call is packed: seven bits of a character a byte,
// the high bit saying that more follow. Most characters of a script take one byte (kana and
// kanji two) instead of a wchar_t's four, and every value comes back as it was.

//! `text` packed.
std::string Packed(std::wstring_view text) {
    std::size_t size = text.size();
    for (const wchar_t c : text) {
        for (auto value = static_cast<std::uint32_t>(c); value >= 0x80; value >>= 7) {
            ++size;
        }
    }
    std::string packed(size, '\0');
    char *next = packed.data();
    for (const wchar_t c : text) {
        auto value = static_cast<std::uint32_t>(c);
        for (; value >= 0x80; value >>= 7) {
            *next++ = static_cast<char>(0x80 | (value & 0x7F));
        }
        *next++ = static_cast<char>(value);
    }
    return packed;
}

//! Calls `each` with every character of a packed text, in order, until it returns false;
//! false when it did.
template <class Each> bool Unpack(const std::string &packed, Each each) {
    std::uint32_t value = 0;
    int shift = 0;
    for (const char byte : packed) {
        const auto bits = static_cast<std::uint32_t>(static_cast<unsigned char>(byte));
        value |= (bits & 0x7F) << shift;
        if ((bits & 0x80) != 0) {
            shift += 7;
            continue;
        }
        if (!each(static_cast<wchar_t>(value))) {
            return false;
        }
        value = 0;
        shift = 0;
    }
    return true;
}

//! True when the packed text is `text`.
bool SameText(const std::string &packed, std::size_t length, std::wstring_view text) {
    if (length != text.size()) {
        return false;
    }
    std::size_t at = 0;
    return Unpack(packed, [&](wchar_t c) { return text[at++] == c; });
}

//! Writes a text of `length` characters into `output` with its terminator, by `write(output)`,
//! when it fits (else an empty text) and returns the length written; a size of 0 writes nothing.
template <class Write>
std::uint32_t CopyOut(std::size_t length, wchar_t *output, std::size_t outputSize, Write write) {
    if (outputSize == 0) {
        return 0;
    }
    if (length + 1 > outputSize) {
        output[0] = L'\0';
        return 0;
    }
    write(output);
    output[length] = L'\0';
    return static_cast<std::uint32_t>(length);
}

} // namespace

LineHandlers LineHandlers::Standard() {
    LineHandlers handlers;
    handlers.tagLine = [](ConversionState &state, const std::wstring &line,
                          const std::wstring &rawLine,
                          std::wstring &body) { buildTagLine(state, line, rawLine, body); };
    handlers.talk = [](ConversionState &state, const std::wstring &speaker,
                       const std::wstring &text) { return buildTalkLines(state, speaker, text); };
    handlers.sceneDirection = [](ConversionState &state, const std::wstring &direction) {
        return SceneDirectionBuilder(state, direction);
    };
    handlers.characterDirection = [](ConversionState &state, const std::wstring &speaker,
                                     const std::wstring &direction) {
        return CharacterDirectionBuilder(state, speaker, direction);
    };
    return handlers;
}

namespace {

//! Opens with a bracket, has words after it and none of the closing brackets anywhere (a
//! bracket alone is spoken).
bool isUnclosed(const KeywordTable &keywords, const std::wstring &content) {
    if (content.size() < 2 ||
        !(HasWordAt(content, L"(") || HasWordAt(content, keywords.Get(KeywordId::kakko)))) {
        return false;
    }
    return content.find(L')') == std::wstring::npos &&
           content.find_first_of(keywords.Get(KeywordId::toji_kakko)) == std::wstring::npos;
}

//! A bracketed direction through the builders; what they could not build is noted.
std::wstring buildDirection(ConversionState &state, const std::wstring &speaker,
                            const std::wstring &content, const std::wstring &written,
                            const LineHandlers &handlers) {
    state.directionRefused = false;
    state.directionIdle = false;
    const std::size_t notesBefore = state.notes.size();
    std::wstring direction;
    if (speaker == kNoSpeaker) {
        direction = handlers.sceneDirection(state, content);
        if (direction.empty()) {
            direction = handlers.characterDirection(state, speaker, content);
        }
    } else {
        direction = handlers.characterDirection(state, speaker, content);
    }
    // A builder that told why it built nothing has said enough.
    if (direction.empty() && state.directionRefused && !state.directionIdle &&
        state.notes.size() == notesBefore) {
        addNote(state, L"direction", written);
    }
    return direction;
}

//! One FIL line's script text, appended to the body.
void convertLine(ConversionState &state, std::wstring &line, std::wstring_view rawLine,
                 const LineHandlers &handlers, std::wstring &body) {
    const KeywordTable &keywords = state.keywords;
    const std::wstring kind = classifyLine(state, line);
    std::wstring speaker;
    std::wstring content;
    state.speakerStoodIn = false;
    if (kind == L"tag") {
        handlers.tagLine(state, line, std::wstring(rawLine), body);
        return;
    } else if (kind == L"character") {
        speaker = toCharacterName(keywords, line.substr(0, 1));
        if (!isCastSpeaker(state, speaker)) {
            // A speaks what no one of the cast would; a staging that casts no A either can
            // stage nobody's line, and says so.
            addNote(state, isCastSpeaker(state, L"A") ? L"speaker" : L"unspoken",
                    line.substr(0, 1));
            speaker = L"A";
            state.speakerStoodIn = true;
        }
        // The letter, then the colon (whichever form) after blanks; the line has a colon
        // there, or it would be no character line.
        const auto afterLetter = unblankedRange(keywords, line, 1, line.size());
        const auto afterColon =
            unblankedRange(keywords, line, afterLetter.first + 1, afterLetter.second);
        content = line.substr(afterColon.first, afterColon.second - afterColon.first);
    } else if (kind == L"other") {
        speaker = kNoSpeaker;
        content = line;
    } else {
        return;
    }

    if (isUnclosed(keywords, content)) {
        // Plainly a direction whose bracket the writer forgot: told, and read as closed.
        addNote(state, L"bracket", content);
        body += buildDirection(state, speaker, content + L")", content, handlers);
        return;
    }
    const std::wstring talker = speaker == kNoSpeaker ? L"A" : speaker;
    const std::size_t open = unclosedBracketAtEnd(state, content);
    if (open != std::wstring::npos) {
        // Words, then a bracket the writer forgot to close: told, and never spoken.
        addNote(state, L"bracket", content.substr(open));
        content = closeTalkBracket(state, content, open);
    }
    if (!isBracketed(keywords, content) || hasCaptionDirection(state, content)) {
        if (speaker == kNoSpeaker && !isCastSpeaker(state, talker)) {
            addNote(state, L"unspoken", talker);
        }
        state.japaneseText = state.japaneseText || hasJapaneseLetters(content);
        body += handlers.talk(state, talker, content);
    } else {
        body += buildDirection(state, speaker, content, content, handlers);
    }
}

//! U+2028, U+2029 and NEL, which some editors show as line ends, end no FIL line (lines end
//! at a line feed): inside one they are read as blanks, and told, instead of reaching the
//! script as characters that its encoding may not hold.
void readSeparatorsAsBlanks(ConversionState &state, std::wstring &line, std::wstring &raw) {
    const struct {
        wchar_t character;
        const wchar_t *name;
    } separators[] = {{L'\x2028', L"U+2028"}, {L'\x2029', L"U+2029"}, {L'\x85', L"NEL"}};
    for (const auto &separator : separators) {
        if (raw.find(separator.character) == std::wstring::npos)
            continue;
        std::replace(raw.begin(), raw.end(), separator.character, L' ');
        std::replace(line.begin(), line.end(), separator.character, L' ');
        addNote(state, L"separator", separator.name);
    }
}

//! The FIL line's mark goes ahead of what the line writes, its notes after it; a line that
//! wrote and noted nothing loses its mark again. Nothing already written moves: tag lines keep
//! places in the body.
void openLine(ConversionState &state, std::wstring &body) {
    if (state.lineMarks) {
        body += L"//@fil " + std::to_wstring(state.lineNumber) + L"\n";
    }
}

void closeLine(ConversionState &state, std::size_t lineStart, std::wstring &body) {
    if (!state.lineMarks) {
        return;
    }
    if (state.notes.empty() && body.find(L'\n', lineStart) == body.size() - 1) {
        body.erase(lineStart);
        return;
    }
    body += state.notes;
    state.notes.clear();
}

} // namespace

std::wstring ConvertLines(ConversionState &state, std::wstring_view input, std::int32_t rangeStart,
                          std::int32_t rangeEnd, const LineHandlers &handlers,
                          std::size_t bodyLimit) {
    const KeywordTable &keywords = state.keywords;
    // Script lines run to many times their FIL lines (a short talk line makes a hundred
    // characters and more); a body grown step by step would be copied over and over, and each
    // step holds the old body beside the new one.
    // Room beyond what is written costs address space only, and it fills large pages: a page
    // fault every 2 MiB instead of every 4 KiB, which was most of the cost of writing it.
    // The room a line takes past the limit is there too: the line that passes it is refused
    // without the body moving.
    const std::size_t kLineRoom = 64 * 1024; // what a line writes, and then some
    std::wstring body;
    body.reserve(std::min(input.size() * 64, bodyLimit) + kLineRoom);
    qorv::platform::MemoryPages::PreferLargePages(body.data(), body.capacity() * sizeof(wchar_t));
    // The room is mapped a megabyte ahead of the writing rather than a page fault at a time.
    qorv::platform::PagesAhead ahead(1u << 20);
    // A byte-order mark that opens the text is no part of its first line.
    std::size_t position = !input.empty() && input[0] == L'\xFEFF' ? 1 : 0;
    // What the staging description's reader noted comes ahead of every line.
    body += state.notes;
    state.notes.clear();
    while (position < input.size()) {
        ahead.Before(body.data(), body.size() * sizeof(wchar_t),
                     body.size() * sizeof(wchar_t) + kLineRoom, body.capacity() * sizeof(wchar_t));
        ++state.lineNumber;
        // Lines end at "\n" only; a carriage return stays in its line.
        const std::size_t lineFeed = input.find(L'\n', position);
        const std::size_t start = position;
        const std::size_t end = lineFeed == std::wstring_view::npos ? input.size() : lineFeed;
        position = lineFeed == std::wstring_view::npos ? input.size() : lineFeed + 1;
        // The line is cut out trimmed; the line as read is made for tag lines only.
        const auto trimmed = unblankedRange(keywords, input, start, end);
        std::wstring line(input.substr(trimmed.first, trimmed.second - trimmed.first));

        if (state.lineNumber == rangeStart) {
            body += kPlayFromHere;
        }
        if (static_cast<std::int64_t>(state.lineNumber) ==
            static_cast<std::int64_t>(rangeEnd) + 1) {
            body += kEnd;
        }

        const std::size_t lineStart = body.size();
        openLine(state, body);
        std::wstring raw(input.substr(start, end - start));
        readSeparatorsAsBlanks(state, line, raw);
        convertLine(state, line, raw, handlers, body);
        closeLine(state, lineStart, body);
        if (body.size() > bodyLimit) {
            // What follows would only be thrown away with the rest: stop here, and say where.
            ThrowRefusal("The script made from the FIL text passes " +
                         std::to_string(bodyLimit >> 20) + " MiB at its line " +
                         std::to_string(state.lineNumber) +
                         ", longer than the player plays; the text is not converted. Make the "
                         "FIL text shorter, or play it in parts.");
        }
    }
    return body;
}

void AppendRangeEndAfterLastLine(const ConversionState &state, std::int32_t rangeEnd,
                                 std::wstring &body) {
    const auto last = static_cast<std::int64_t>(state.lineNumber);
    if (last == rangeEnd || last + 1 == rangeEnd) {
        body += kEnd;
    }
}

//! The sizing call's input and result, packed (see Packed), with their lengths.
struct FilConverter::Kept {
    std::size_t inputLength;
    std::string input;
    std::int32_t rangeStart;
    std::int32_t rangeEnd;
    std::size_t stagingLength;
    std::string staging;
    std::size_t textLength;
    std::string text;
};

FilConverter::FilConverter(ConverterOptions options) : options_(std::move(options)) {
    if (!options_.clock) {
        options_.clock = SystemSeconds;
    }
    if (!options_.readDescription) {
        options_.readDescription = [](ConversionState &state, const std::wstring &staging) {
            readFilDescription(state, staging);
        };
    }
}

FilConverter::~FilConverter() = default;

std::wstring FilConverter::Convert(std::wstring_view input, std::int32_t rangeStart,
                                   std::int32_t rangeEnd, const std::wstring &staging) {
    RefuseOversized(input.size(), staging.size());
    // A fresh state is the whole per-call reset.
    auto state = std::make_unique<ConversionState>();
    state->lineMarks = options_.lineMarks;
    if (!state->keywords.Load(options_.programFolder)) {
        ThrowKeywordFailure(state->keywords);
    }
    // A settings key that did not load reads as its default.
    state->settings.Load(options_.programFolder);
    state->titleFonts = TitleFonts::Default(state->keywords);
    state->random.Seed(static_cast<std::uint32_t>(options_.clock()));
    resetSceneFlags(*state);
    options_.readDescription(*state, staging);
    initTalkSpeeds(*state);
    scanAutoGesture(*state, state->setting);
    scanAutoGesture(*state, state->opening);
    scanAutoSwitching(*state, state->setting);
    scanAutoSwitching(*state, state->opening);

    std::wstring body = ConvertLines(*state, input, rangeStart, rangeEnd, options_.handlers);
    AppendRangeEndAfterLastLine(*state, rangeEnd, body);
    if (state->lineMarks) {
        body += L"//@fil 0\n"; // the ending comes from no FIL line
    }

    insertCastTexts(*state);
    state->settingsByJapaneseName.clear();
    state->settingsByEnglishName.clear();
    applyInitialSet(*state);
    finishInitializationBlock(*state);

    // The body of a long FIL text runs to megabytes: the rest goes around it in its own buffer.
    std::wstring head = kHeader;
    head.append(state->setting).append(state->opening);
    body.reserve(head.size() + body.size() + state->ending.size());
    body.insert(0, head);
    body.append(state->ending);
    removeUnfilledTitleLines(*state, body, L"TITLE");
    removeUnfilledTitleLines(*state, body, L"SUBTITLE");
    return body;
}

std::uint32_t FilConverter::Process(const wchar_t *input, std::int32_t rangeStart,
                                    std::int32_t rangeEnd, const std::wstring *staging,
                                    wchar_t *output, std::size_t outputSize) {
    const std::wstring_view inputView =
        input != nullptr ? std::wstring_view(input) : std::wstring_view();
    const std::wstring emptyStaging;
    const std::wstring &stagingText = staging != nullptr ? *staging : emptyStaging;
    RefuseOversized(inputView.size(), stagingText.size());

    if (output == nullptr) {
        // The sizing call keeps its text, so that the filling call gets exactly the text whose
        // size it was given, whatever second it runs in. The host's input is read where it
        // lies; what is kept is packed.
        kept_.reset();
        std::unique_ptr<Kept> kept(new Kept{inputView.size(), Packed(inputView), rangeStart,
                                            rangeEnd, stagingText.size(), Packed(stagingText), 0,
                                            std::string()});
        {
            const std::wstring text = Convert(inputView, rangeStart, rangeEnd, stagingText);
            kept->textLength = text.size();
            kept->text = Packed(text);
        }
        kept_ = std::move(kept);
        return static_cast<std::uint32_t>(kept_->textLength + 1);
    }
    if (kept_ && SameText(kept_->input, kept_->inputLength, inputView) &&
        kept_->rangeStart == rangeStart && kept_->rangeEnd == rangeEnd &&
        SameText(kept_->staging, kept_->stagingLength, stagingText)) {
        const std::unique_ptr<Kept> kept = std::move(kept_);
        return CopyOut(kept->textLength, output, outputSize, [&kept](wchar_t *next) {
            Unpack(kept->text, [&next](wchar_t c) {
                *next++ = c;
                return true;
            });
        });
    }
    const std::wstring text = Convert(inputView, rangeStart, rangeEnd, stagingText);
    return CopyOut(text.size(), output, outputSize,
                   [&text](wchar_t *next) { text.copy(next, text.size()); });
}

bool FilConverter::HasKeptText() const {
    return kept_ != nullptr;
}

} // namespace plover
