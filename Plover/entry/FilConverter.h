#pragma once
// The conversion driver behind fil_process: the per-call state, the line loop with its
// dispatch and range markers, the assembly of the script, and the two-call sizing protocol.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plover {

class ConversionState;

//! The four builders that the line loop hands lines to. Tests replace them to record the
//! dispatch; the converter's own builders are Standard().
struct LineHandlers {
    //! Tag line: appends to the body itself (trimmed line, line as read, body).
    std::function<void(ConversionState &, const std::wstring &, const std::wstring &,
                       std::wstring &)>
        tagLine;
    //! Talk: (speaker "A" to "Z", text) -> script lines.
    std::function<std::wstring(ConversionState &, const std::wstring &, const std::wstring &)> talk;
    //! Direction without a speaker: (direction) -> script lines, empty when it is none.
    std::function<std::wstring(ConversionState &, const std::wstring &)> sceneDirection;
    //! Character direction: (speaker "A" to "Z" or "NO", direction) -> script lines.
    std::function<std::wstring(ConversionState &, const std::wstring &, const std::wstring &)>
        characterDirection;

    static LineHandlers Standard();
};

//! Calendar time in whole seconds.
typedef std::function<std::int64_t()> SecondsClock;
//! Fills the state from the staging text.
typedef std::function<void(ConversionState &, const std::wstring &)> DescriptionReader;

//! A FIL text or staging description of more characters than this is refused before it is
//! read: no real one comes near 16 MiB, and the script it would make is longer than the player
//! plays.
constexpr std::size_t kFilTextLimit = std::size_t(16) << 20;
//! A conversion whose script passes this many characters stops: a script holds at least a byte
//! a character, and the player plays none over 16 MiB.
constexpr std::size_t kFilScriptLimit = std::size_t(16) << 20;

struct ConverterOptions {
    std::wstring programFolder; //!< where keyword.ini and Plover.ini lie
    SecondsClock clock;         //!< seeds the random template choices; the system clock
    LineHandlers handlers = LineHandlers::Standard();
    DescriptionReader readDescription; //!< the staging description reader when empty
    //! Marks the script with the FIL line of its statements and the notes about the text.
    bool lineMarks = false;
};

//! The line loop over a prepared state: numbers the lines from state.lineNumber + 1, writes
//! the range markers and hands every line to its handler. Returns the body; "end()" after the
//! last line is the caller's (see AppendRangeEndAfterLastLine). Throws qorv::QorvException,
//! naming the FIL line, when the body passes `bodyLimit` characters.
std::wstring ConvertLines(ConversionState &state, std::wstring_view input, std::int32_t rangeStart,
                          std::int32_t rangeEnd, const LineHandlers &handlers,
                          std::size_t bodyLimit = kFilScriptLimit);
//! Appends "end()\n" when the range ends with the last line read or one beyond it.
void AppendRangeEndAfterLastLine(const ConversionState &state, std::int32_t rangeEnd,
                                 std::wstring &body);

class FilConverter {
public:
    explicit FilConverter(ConverterOptions options);
    ~FilConverter();

    //! One whole conversion from a fresh state; nothing cached. Throws qorv::QorvException when
    //! keyword.ini cannot be loaded, the staging description cannot be read, the text or the
    //! staging holds more than kFilTextLimit characters, or the script passes kFilScriptLimit.
    std::wstring Convert(std::wstring_view input, std::int32_t rangeStart, std::int32_t rangeEnd,
                         const std::wstring &staging);

    //! fil_process: without output, converts, keeps the text for the filling call and returns
    //! its length + 1. With output, takes the kept text when input, range and staging are those
    //! of the sizing call (else converts afresh), copies it with its terminator when it fits
    //! (else writes an empty text) and returns the length copied. A size of 0 writes nothing.
    //! A null input reads as the empty text, a null staging as an empty one.
    std::uint32_t Process(const wchar_t *input, std::int32_t rangeStart, std::int32_t rangeEnd,
                          const std::wstring *staging, wchar_t *output, std::size_t outputSize);

    //! True while a sizing call's text waits for its filling call.
    bool HasKeptText() const;

private:
    struct Kept;

    ConverterOptions options_;
    std::unique_ptr<Kept> kept_;
};

} // namespace plover
