#include "platform/CodePage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>

#include "platform/MemoryPages.h"

namespace qorv {
namespace platform {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Room for `count` characters. A long text's room is backed by large pages as it fills: a page
// fault every 2 MiB instead of every 4 KiB, which is most of the cost of decoding a long script.
template <typename Char> void Reserve(std::basic_string<Char> &text, std::size_t count) {
    constexpr std::size_t kLargeText = 1 << 20;
    text.reserve(count);
    if (count * sizeof(Char) >= kLargeText) {
        MemoryPages::PreferLargePages(text.data(), text.capacity() * sizeof(Char));
    }
}

// One iconv descriptor per thread and direction: opening one costs tens of microseconds, and a
// descriptor must not be shared between threads.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    // The exit destroys the main thread's converters before the static objects, whose
    // destructors may still log: such a late use finds no converter, not a closed one.
    ~Converter() {
        if (m_cd != kNoConverter) {
            iconv_close(m_cd);
            m_cd = kNoConverter;
        }
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    //! The descriptor reset to its initial state, or kNoConverter.
    iconv_t Get() {
        if (m_cd != kNoConverter) {
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return m_cd;
    }

private:
    iconv_t m_cd;
};

Converter &SjisDecoder() {
    thread_local Converter converter("WCHAR_T", "CP932");
    return converter;
}

Converter &SjisToUtf8Decoder() {
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter &SjisEncoder() {
    thread_local Converter converter("CP932", "WCHAR_T");
    return converter;
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Single bytes that code page 932 maps but glibc rejects.
bool DecodeExtraByte(unsigned char b, wchar_t &c) {
    switch (b) {
    case 0x80:
        c = 0x0080;
        return true;
    case 0xA0:
        c = 0xF8F0;
        return true;
    case 0xFD:
        c = 0xF8F1;
        return true;
    case 0xFE:
        c = 0xF8F2;
        return true;
    case 0xFF:
        c = 0xF8F3;
        return true;
    default:
        return false;
    }
}

bool EncodeExtraChar(wchar_t c, char &b) {
    switch (c) {
    case 0x0080:
        b = static_cast<char>(0x80);
        return true;
    case 0xF8F0:
        b = static_cast<char>(0xA0);
        return true;
    case 0xF8F1:
        b = static_cast<char>(0xFD);
        return true;
    case 0xF8F2:
        b = static_cast<char>(0xFE);
        return true;
    case 0xF8F3:
        b = static_cast<char>(0xFF);
        return true;
    default:
        return false;
    }
}

// Bytes of one wide value in UTF-8 (a value that is no Unicode scalar gives U+FFFD's three).
inline std::size_t Utf8Length(std::uint32_t cp) {
    if (cp < 0x80) {
        return 1;
    }
    if (cp < 0x800) {
        return 2;
    }
    return (cp < 0x10000 || cp > 0x10FFFF) ? 3 : 4;
}

// One Unicode scalar as UTF-8 at `at`, which has room for Utf8Length(cp) bytes.
inline void PutUtf8(std::uint32_t cp, char *at) {
    if (cp < 0x80) {
        at[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        at[0] = static_cast<char>(0xC0 | (cp >> 6));
        at[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        at[0] = static_cast<char>(0xE0 | (cp >> 12));
        at[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        at[2] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        at[0] = static_cast<char>(0xF0 | (cp >> 18));
        at[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        at[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        at[3] = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One Unicode scalar as UTF-8; a value that is none gives U+FFFD.
inline void AppendUtf8(std::uint32_t cp, std::string &result) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = CodePage::kUnicodeReplacement;
    }
    char bytes[4];
    PutUtf8(cp, bytes);
    result.append(bytes, Utf8Length(cp));
}

// Reads one character of UTF-8 at `p` (before `end`) after the well-formed byte sequences of
// Unicode: false for a maximal ill-formed part, which `p` is moved past.
inline bool NextUtf8(const unsigned char *&p, const unsigned char *end, std::uint32_t &cp) {
    const unsigned char b = *p;
    if (b < 0x80) {
        cp = b;
        ++p;
        return true;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        ++p;
        return false;
    }
    const unsigned char *q = p + 1;
    for (int i = 0; i < need; ++i, ++q) {
        const unsigned char min = i == 0 ? lo : 0x80;
        const unsigned char max = i == 0 ? hi : 0xBF;
        if (q >= end || *q < min || *q > max) {
            p = q;
            return false;
        }
        cp = (cp << 6) | (*q & 0x3F);
    }
    p = q;
    return true;
}

// Decodes Shift-JIS through `cd` into `result` by way of a small buffer appended to it, so that
// the result's memory is touched only once, for what it really holds. What iconv refuses goes to
// `put` as one character: the code page's own single bytes, else U+30FB.
template <typename Char, typename Put>
bool DecodeSjis(iconv_t cd, const char *data, std::size_t size, std::basic_string<Char> &result,
                Put put) {
    Char buffer[32768 / sizeof(Char)];
    char *in = const_cast<char *>(data);
    std::size_t inLeft = size;
    while (inLeft > 0) {
        char *out = reinterpret_cast<char *>(buffer);
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        result.append(buffer, static_cast<std::size_t>(reinterpret_cast<Char *>(out) - buffer));
        if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        if (error != EILSEQ && error != EINVAL) {
            return false;
        }
        const unsigned char b = static_cast<unsigned char>(*in);
        wchar_t c = CodePage::kSjisReplacement;
        std::size_t used = 1;
        if (!DecodeExtraByte(b, c) && IsLeadByte(b) && inLeft >= 2 &&
            IsTrailByte(static_cast<unsigned char>(in[1]))) {
            used = 2; // a well-formed code without a character
        }
        put(c);
        in += used;
        inLeft -= used;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// Code page 932 as tables made once from the C library's own converter: a long text then
// decodes without a library call, with exactly the characters and replacements of the
// converter path above.
class SjisTable {
public:
    //! The tables, or null where the converter cannot be opened or reads a byte otherwise
    //! than the tables assume.
    static const SjisTable *Get() {
        static const SjisTable *table = Make();
        return table;
    }

    //! Decodes [p, end), handing each character to `put`.
    template <typename Put>
    void Decode(const unsigned char *p, const unsigned char *end, Put put) const {
        while (p < end) {
            const unsigned char b = *p;
            std::uint32_t c = m_single[b];
            if (c != kLead) {
                ++p;
            } else if (end - p < 2) {
                c = CodePage::kSjisReplacement;
                ++p;
            } else {
                c = m_pair[LeadIndex(b)][p[1]];
                p += c == kBadTrail ? 1 : 2;
                if (c == kBadTrail) {
                    c = CodePage::kSjisReplacement;
                }
            }
            put(c);
        }
    }

private:
    static constexpr std::uint32_t kLead = 0xFFFFFFFF;
    static constexpr std::uint32_t kBadTrail = 0xFFFFFFFE;
    static constexpr int kLeads = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

    static int LeadIndex(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 0x1F; }

    enum class One { Character, Rejected, Incomplete };

    // One code through `cd`: one character of the Basic Multilingual Plane (all that the
    // code page has), a rejected code, or one the converter waits to see the rest of.
    static One DecodeOne(iconv_t cd, const unsigned char *code, std::size_t size,
                         std::uint32_t &c) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(code));
        std::size_t inLeft = size;
        wchar_t out[2];
        char *outp = reinterpret_cast<char *>(out);
        std::size_t outLeft = sizeof out;
        if (iconv(cd, &in, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) {
            return errno == EINVAL ? One::Incomplete : One::Rejected;
        }
        const auto value = static_cast<std::uint32_t>(out[0]);
        if (inLeft != 0 || outLeft != sizeof out - sizeof(wchar_t) || value > 0xFFFF ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return One::Rejected;
        }
        c = value;
        return One::Character;
    }

    static const SjisTable *Make() {
        Converter converter("WCHAR_T", "CP932");
        iconv_t cd = converter.Get();
        if (cd == kNoConverter) {
            return nullptr;
        }
        std::unique_ptr<SjisTable> table(new SjisTable);
        for (int b = 0; b < 256; ++b) {
            const unsigned char byte = static_cast<unsigned char>(b);
            std::uint32_t c = CodePage::kSjisReplacement;
            const One alone = DecodeOne(cd, &byte, 1, c);
            if (IsLeadByte(byte) != (alone == One::Incomplete)) {
                return nullptr; // the converter's lead bytes are not the tables' ones
            }
            if (alone == One::Rejected) {
                wchar_t extra = 0;
                c = DecodeExtraByte(byte, extra) ? static_cast<std::uint32_t>(extra)
                                                 : CodePage::kSjisReplacement;
            }
            table->m_single[b] = alone == One::Incomplete ? kLead : c;
            if (alone != One::Incomplete) {
                continue;
            }
            for (int t = 0; t < 256; ++t) {
                const unsigned char code[] = {byte, static_cast<unsigned char>(t)};
                std::uint32_t &entry = table->m_pair[LeadIndex(byte)][t];
                if (DecodeOne(cd, code, 2, entry) != One::Character) {
                    // a well-formed code without a character is replaced whole
                    entry = IsTrailByte(code[1]) ? CodePage::kSjisReplacement : kBadTrail;
                }
            }
        }
        return table.release();
    }

    std::uint32_t m_single[256];
    std::uint32_t m_pair[kLeads][256];
};

// Below this many bytes the converter is used directly: no text pays for making the tables
// before it is long enough to gain from them.
constexpr std::size_t kSjisTableBytes = 64 * 1024;

// Collects characters in a buffer of its own and appends it to `result` a block at a time.
template <typename Char> class BlockWriter {
public:
    explicit BlockWriter(std::basic_string<Char> &result) : m_result(result) {}
    ~BlockWriter() { Flush(); }
    BlockWriter(const BlockWriter &) = delete;
    BlockWriter &operator=(const BlockWriter &) = delete;

    void Put(Char c) {
        if (m_used == kSize) {
            Flush();
        }
        m_buffer[m_used++] = c;
    }
    //! Room for `count` characters at once.
    Char *Room(std::size_t count) {
        if (m_used + count > kSize) {
            Flush();
        }
        Char *at = m_buffer + m_used;
        m_used += count;
        return at;
    }
    void Flush() {
        m_result.append(m_buffer, m_used);
        m_used = 0;
    }

private:
    static constexpr std::size_t kSize = 32768 / sizeof(Char);
    std::basic_string<Char> &m_result;
    Char m_buffer[kSize];
    std::size_t m_used = 0;
};

bool SjisToWide(const char *data, std::size_t size, std::wstring &result) {
    const SjisTable *table = size >= kSjisTableBytes ? SjisTable::Get() : nullptr;
    if (table != nullptr) {
        Reserve(result, size); // every byte gives at most one character
        BlockWriter<wchar_t> out(result);
        const auto *p = reinterpret_cast<const unsigned char *>(data);
        table->Decode(p, p + size, [&out](std::uint32_t c) { out.Put(static_cast<wchar_t>(c)); });
        return true;
    }
    iconv_t cd = SjisDecoder().Get();
    if (cd == kNoConverter) {
        return false;
    }
    Reserve(result, size);
    return DecodeSjis(cd, data, size, result, [&result](wchar_t c) { result.push_back(c); });
}

bool WideToSjis(const wchar_t *data, std::size_t size, std::string &result) {
    iconv_t cd = SjisEncoder().Get();
    if (cd == kNoConverter) {
        return false;
    }
    Reserve(result, size * 2); // every character gives at most two bytes
    char buffer[16384];
    char *in = reinterpret_cast<char *>(const_cast<wchar_t *>(data));
    std::size_t inLeft = size * sizeof(wchar_t);
    while (inLeft > 0) {
        char *out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        if (error != EILSEQ && error != EINVAL) {
            return false;
        }
        wchar_t c;
        std::memcpy(&c, in, sizeof c);
        char b = CodePage::kNarrowReplacement;
        EncodeExtraChar(c, b);
        result.push_back(b);
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// UTF-8 after the well-formed byte sequences of Unicode: each maximal ill-formed part gives
// one replacement character.
void Utf8ToWide(const char *data, std::size_t size, std::wstring &result) {
    result.clear();
    Reserve(result, size);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + size;
    while (p < end) {
        std::uint32_t cp = 0;
        result.push_back(NextUtf8(p, end, cp) ? static_cast<wchar_t>(cp)
                                              : CodePage::kUnicodeReplacement);
    }
}

// The bytes are counted first, so a long text is reserved once at its size instead of growing
// (a copy of all of it at each step) past a guess; they are written a block at a time after
// what `result` holds, with `room` bytes more reserved for the caller.
void AppendWideToUtf8(const wchar_t *data, std::size_t size, std::string &result,
                      std::size_t room) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bytes += Utf8Length(static_cast<std::uint32_t>(data[i]));
    }
    Reserve(result, result.size() + bytes + room);
    BlockWriter<char> out(result);
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t cp = static_cast<std::uint32_t>(data[i]);
        if (cp < 0x80) {
            out.Put(static_cast<char>(cp));
            continue;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = CodePage::kUnicodeReplacement;
        }
        PutUtf8(cp, out.Room(Utf8Length(cp)));
    }
}

void WideToUtf8(const wchar_t *data, std::size_t size, std::string &result) {
    result.clear();
    AppendWideToUtf8(data, size, result, 0);
}

// As SjisToWide, into UTF-8: iconv's own UTF-8, and the same replacements encoded.
bool SjisToUtf8(const char *data, std::size_t size, std::string &result) {
    const SjisTable *table = size >= kSjisTableBytes ? SjisTable::Get() : nullptr;
    iconv_t cd = table != nullptr ? kNoConverter : SjisToUtf8Decoder().Get();
    if (table == nullptr && cd == kNoConverter) {
        return false;
    }
    // Japanese text grows by half (two bytes become three); more only for half-width kana.
    Reserve(result, size + size / 2);
    if (table == nullptr) {
        return DecodeSjis(cd, data, size, result, [&result](wchar_t c) {
            AppendUtf8(static_cast<std::uint32_t>(c), result);
        });
    }
    BlockWriter<char> out(result);
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    // Code page 932 has no character outside the Basic Multilingual Plane.
    table->Decode(p, p + size, [&out](std::uint32_t c) {
        if (c < 0x80) {
            out.Put(static_cast<char>(c));
        } else if (c < 0x800) {
            char *at = out.Room(2);
            at[0] = static_cast<char>(0xC0 | (c >> 6));
            at[1] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            char *at = out.Room(3);
            at[0] = static_cast<char>(0xE0 | (c >> 12));
            at[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            at[2] = static_cast<char>(0x80 | (c & 0x3F));
        }
    });
    return true;
}

} // namespace

bool CodePage::IsValid(unsigned int codePage) {
    if (codePage == kUtf8) {
        return true;
    }
    return codePage == kShiftJis && SjisDecoder().Get() != kNoConverter &&
           SjisEncoder().Get() != kNoConverter;
}

bool CodePage::ToWide(unsigned int codePage, const char *data, std::size_t size,
                      std::wstring &result) {
    result.clear();
    if (codePage == kUtf8) {
        Utf8ToWide(data, size, result);
        return true;
    }
    if (codePage == kShiftJis) {
        if (SjisToWide(data, size, result)) {
            return true;
        }
        result.clear();
    }
    return false;
}

bool CodePage::ToWideNamed(const std::string &encoding, const char *data, std::size_t size,
                           std::wstring &result) {
    result.clear();
    if (encoding.empty())
        return false;
    // A name the library does not know opens nothing; one descriptor a call, as such texts are
    // rare (a description file, not a script).
    const iconv_t cd = iconv_open("WCHAR_T", encoding.c_str());
    if (cd == kNoConverter)
        return false;
    std::wstring text(size + 1, L'\0');
    char *in = const_cast<char *>(data);
    std::size_t inLeft = size;
    char *out = reinterpret_cast<char *>(&text[0]);
    std::size_t outLeft = text.size() * sizeof(wchar_t);
    bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok || inLeft != 0)
        return false;
    text.resize(text.size() - outLeft / sizeof(wchar_t));
    result.swap(text);
    return true;
}

bool CodePage::ToUtf8(unsigned int codePage, const char *data, std::size_t size,
                      std::string &result) {
    result.clear();
    if (codePage == kUtf8) {
        result.assign(data, size);
        RepairUtf8(result);
        return true;
    }
    if (codePage == kShiftJis) {
        if (SjisToUtf8(data, size, result)) {
            return true;
        }
        result.clear();
    }
    return false;
}

void CodePage::RepairSjis(std::string &bytes) {
    iconv_t cd = SjisToUtf8Decoder().Get();
    if (cd == kNoConverter) {
        return;
    }
    std::string repaired;
    std::size_t kept = 0; // bytes[0, kept) are in `repaired` when anything was replaced
    char *in = bytes.data();
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char buffer[4096];
        char *out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(in - bytes.data());
        std::size_t used = 1;
        if (IsLeadByte(static_cast<unsigned char>(*in)) && inLeft >= 2 &&
            IsTrailByte(static_cast<unsigned char>(in[1]))) {
            used = 2; // a well-formed code without a character
        }
        repaired.append(bytes, kept, at - kept);
        repaired += kNarrowReplacement;
        kept = at + used;
        in += used;
        inLeft -= used;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (kept > 0) {
        repaired.append(bytes, kept, std::string::npos);
        bytes.swap(repaired);
    }
}

bool CodePage::IsValidUtf8(const std::string &bytes) {
    return FirstIllFormedUtf8(bytes) == std::string::npos;
}

std::size_t CodePage::FirstIllFormedUtf8(const std::string &bytes) {
    const unsigned char *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = begin + bytes.size();
    const unsigned char *p = begin;
    std::uint32_t cp = 0;
    while (p < end) {
        const unsigned char *at = p;
        if (!NextUtf8(p, end, cp)) {
            return static_cast<std::size_t>(at - begin);
        }
    }
    return std::string::npos;
}

void CodePage::RepairUtf8(std::string &bytes) {
    const unsigned char *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = begin + bytes.size();
    const unsigned char *p = begin;
    std::uint32_t cp = 0;
    // Well-formed text, the usual case, is only read.
    for (;;) {
        while (p < end && *p < 0x80) {
            ++p;
        }
        if (p == end) {
            return;
        }
        const unsigned char *at = p;
        if (!NextUtf8(p, end, cp)) {
            p = at;
            break;
        }
    }
    std::string repaired;
    Reserve(repaired, bytes.size() + 16);
    repaired.append(bytes.data(), static_cast<std::size_t>(p - begin));
    while (p < end) {
        const unsigned char *at = p;
        if (NextUtf8(p, end, cp)) {
            repaired.append(reinterpret_cast<const char *>(at), static_cast<std::size_t>(p - at));
        } else {
            AppendUtf8(kUnicodeReplacement, repaired);
        }
    }
    bytes.swap(repaired);
}

void CodePage::AppendUtf8FromWide(const wchar_t *data, std::size_t size, std::string &result,
                                  std::size_t room) {
    AppendWideToUtf8(data, size, result, room);
}

bool CodePage::FromWide(unsigned int codePage, const wchar_t *data, std::size_t size,
                        std::string &result) {
    result.clear();
    if (codePage == kUtf8) {
        WideToUtf8(data, size, result);
        return true;
    }
    if (codePage == kShiftJis) {
        if (WideToSjis(data, size, result)) {
            return true;
        }
        result.clear();
    }
    return false;
}

} // namespace platform
} // namespace qorv
