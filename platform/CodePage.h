#pragma once
// Code-page conversion between narrow and wide text, as the engine expects of the original
// platform: code page 932 (Shift-JIS, glibc's "CP932") and 65001 (UTF-8). Conversions never stop
// at bad input; they substitute and go on.
#include <cstddef>
#include <string>

namespace qorv {
namespace platform {

class CodePage {
public:
    static constexpr unsigned int kShiftJis = 932;
    static constexpr unsigned int kUtf8 = 65001;

    //! What undecodable Shift-JIS bytes become.
    static constexpr wchar_t kSjisReplacement = 0x30FB;
    //! What undecodable UTF-8 bytes and wide values that are no Unicode scalar become in UTF-8.
    static constexpr wchar_t kUnicodeReplacement = 0xFFFD;
    //! What a character that Shift-JIS lacks becomes.
    static constexpr char kNarrowReplacement = '?';

    //! The system's default ANSI code page: always 932 here.
    static unsigned int AnsiCodePage() { return kShiftJis; }

    //! True for 65001, and for 932 when the C library can convert it.
    static bool IsValid(unsigned int codePage);

    //! Decodes `size` bytes of narrow text into `result` (replaced). Undecodable Shift-JIS gives
    //! U+30FB (a lead byte with an invalid trail gives one U+30FB and the trail is read again on
    //! its own); bad UTF-8 gives one U+FFFD per maximal ill-formed part. False (and `result`
    //! empty) only when the code page is unknown or cannot be opened.
    static bool ToWide(unsigned int codePage, const char *data, std::size_t size,
                       std::wstring &result);

    //! Decodes `size` bytes in the encoding named `encoding` (an IANA name such as "UTF-16LE" or
    //! "ISO-2022-JP", as an XML declaration gives it) into `result` (replaced), strictly. False
    //! (and `result` empty) when the C library knows no such encoding, or the bytes are not
    //! written in it.
    static bool ToWideNamed(const std::string &encoding, const char *data, std::size_t size,
                            std::wstring &result);

    //! Encodes `size` wide characters into `result` (replaced). A character Shift-JIS lacks gives
    //! "?"; a value that is no Unicode scalar gives U+FFFD in UTF-8. False (and `result` empty)
    //! only when the code page is unknown or cannot be opened.
    static bool FromWide(unsigned int codePage, const wchar_t *data, std::size_t size,
                         std::string &result);
    //! Appends `size` wide characters as UTF-8 (replaced as FromWide does) to `result`, grown
    //! once to hold them and `room` bytes more: a large text is never held twice.
    static void AppendUtf8FromWide(const wchar_t *data, std::size_t size, std::string &result,
                                   std::size_t room = 0);

    //! Decodes `size` bytes of narrow text straight into UTF-8 (replaced): the same bytes as
    //! ToWide followed by FromWide(kUtf8), without the wide copy. False (and `result` empty) only
    //! when the code page is unknown or cannot be opened.
    static bool ToUtf8(unsigned int codePage, const char *data, std::size_t size,
                       std::string &result);
    //! Replaces each maximal ill-formed part of UTF-8 `bytes` by U+FFFD, as ToWide(kUtf8) reads
    //! them; well-formed bytes are left as they are, without a copy.
    static void RepairUtf8(std::string &bytes);
    //! Replaces each byte, or lead and trail pair, of Shift-JIS `bytes` that the C library's
    //! CP932 converter does not decode by "?", so that the whole text decodes strictly;
    //! decodable text is left as it is. Does nothing when the converter cannot be opened.
    static void RepairSjis(std::string &bytes);
    //! True when `bytes` are well-formed UTF-8 throughout: no overlong form, no surrogate,
    //! nothing above U+10FFFF, no cut-off character.
    static bool IsValidUtf8(const std::string &bytes);
    //! The offset of the first byte of `bytes` that is not part of well-formed UTF-8 (as
    //! IsValidUtf8 judges it); npos when there is none.
    static std::size_t FirstIllFormedUtf8(const std::string &bytes);

    //! UTF-8 both ways, replaced as above: the front ends' files, settings and addresses.
    static std::string ToUtf8(const std::wstring &text) {
        std::string bytes;
        FromWide(kUtf8, text.data(), text.size(), bytes);
        return bytes;
    }
    static std::wstring FromUtf8(const std::string &bytes) {
        std::wstring text;
        ToWide(kUtf8, bytes.data(), bytes.size(), text);
        return text;
    }
};

} // namespace platform
} // namespace qorv
