#include "foundation/xml/XmlBounds.h"

#include <cstring>

namespace qorv {

namespace {

const unsigned kEnd = 0xFFFFFFFFu;

//! Walks the document's markup one character at a time, in the units its encoding uses:
//! bytes (a Shift-JIS pair as one, so that its second byte is never taken for markup) or
//! UTF-16 units.
class XmlScan {
public:
    XmlScan(const char *bytes, std::size_t size, const XmlBounds &bounds)
        : m_bytes(reinterpret_cast<const unsigned char *>(bytes)), m_size(size), m_bounds(bounds) {}

    XmlRefusal Run();

private:
    unsigned Unit(std::size_t at) const {
        if (at + m_step > m_size) {
            return kEnd;
        }
        if (m_step == 1) {
            return m_bytes[at];
        }
        return m_bigEndian ? (m_bytes[at] << 8 | m_bytes[at + 1])
                           : (m_bytes[at + 1] << 8 | m_bytes[at]);
    }
    unsigned Peek(std::size_t ahead = 0) const { return Unit(m_at + ahead * m_step); }
    bool AtEnd() const { return Peek() == kEnd; }
    void Advance() {
        const unsigned unit = Peek();
        if (unit == '\n' || (unit == '\r' && Peek(1) != '\n')) {
            ++m_line;
        }
        const bool lead =
            m_shiftJis && ((unit >= 0x81 && unit <= 0x9F) || (unit >= 0xE0 && unit <= 0xFC));
        m_at += lead && m_at + 2 <= m_size ? 2 : m_step;
    }
    bool Starts(const char *ascii) const {
        for (std::size_t i = 0; ascii[i] != 0; ++i) {
            if (Peek(i) != static_cast<unsigned char>(ascii[i])) {
                return false;
            }
        }
        return true;
    }
    void Skip(std::size_t units) {
        for (std::size_t i = 0; i < units && !AtEnd(); ++i) {
            Advance();
        }
    }
    static bool IsBlank(unsigned unit) {
        return unit == ' ' || unit == '\t' || unit == '\r' || unit == '\n';
    }
    bool Refuse(const std::string &why) {
        if (m_refusal.why.empty()) {
            m_refusal.line = m_line;
            m_refusal.why = why;
        }
        return false;
    }
    bool Encoding();
    //! Moves past `end`; false (and refused) when more than maxValue bytes lie before it,
    //! false too when the document ends first.
    bool SkipPast(const char *end, const char *what);
    bool TooLong(std::size_t from, const char *what) {
        return m_at - from > m_bounds.maxValue && !Refuse(what + LongerThan());
    }
    std::string LongerThan() const;
    bool Text();
    bool StartTag();
    bool Quoted(std::size_t tagStart);
    bool DocumentType();
    bool Declaration();

    const unsigned char *m_bytes;
    std::size_t m_size;
    const XmlBounds &m_bounds;
    std::size_t m_step = 1;
    bool m_bigEndian = false;
    bool m_shiftJis = false;
    std::size_t m_at = 0;
    unsigned long m_line = 1;
    std::size_t m_depth = 0;
    XmlRefusal m_refusal;
};

//! A bound in words: "16 MiB", "64 KiB", "16 bytes".
std::string SizeWords(std::size_t bound) {
    if (bound >= (1u << 20) && bound % (1u << 20) == 0) {
        return std::to_string(bound >> 20) + " MiB";
    }
    if (bound >= 1024 && bound % 1024 == 0) {
        return std::to_string(bound >> 10) + " KiB";
    }
    return std::to_string(bound) + " bytes";
}

std::string XmlScan::LongerThan() const {
    return " longer than " + SizeWords(m_bounds.maxValue);
}

//! The encoding named in an XML declaration at the start of the bytes, lower case; empty when
//! none is named.
std::string DeclaredEncoding(const unsigned char *bytes, std::size_t size) {
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        size -= 3;
    }
    const std::string head(reinterpret_cast<const char *>(bytes), size < 200 ? size : 200);
    if (head.compare(0, 5, "<?xml") != 0) {
        return std::string();
    }
    const std::string declaration = head.substr(0, head.find("?>"));
    const std::size_t word = declaration.find("encoding");
    const std::size_t quote =
        word == std::string::npos ? word : declaration.find_first_of("\"'", word);
    const std::size_t end =
        quote == std::string::npos ? quote : declaration.find(declaration[quote], quote + 1);
    if (end == std::string::npos) {
        return std::string();
    }
    std::string name = declaration.substr(quote + 1, end - quote - 1);
    for (char &c : name) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name;
}

bool StartsWith(const std::string &text, const char *prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool XmlScan::Encoding() {
    const unsigned char *b = m_bytes;
    const bool four = m_size >= 4;
    if (four && ((b[0] == 0 && b[1] == 0) || (b[2] == 0 && b[3] == 0) ||
                 (b[0] == 0x4C && b[1] == 0x6F && b[2] == 0xA7 && b[3] == 0x94))) {
        // UCS-4 or EBCDIC: none of our formats is written so.
        return Refuse("is in an encoding our formats do not use");
    }
    if (m_size >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<'))) {
        m_step = 2;
        m_bigEndian = true;
    } else if (m_size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0))) {
        m_step = 2;
    }
    if (m_step == 2) {
        m_at = Peek() == 0xFEFF ? 2 : 0;
        return true;
    }
    // Only encodings whose markup bytes are ASCII: Shift-JIS pairs are read as one unit, so
    // that a second byte is never taken for markup.
    const std::string name = DeclaredEncoding(b, m_size);
    m_shiftJis = name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "cp932" ||
                 name == "windows-31j" || name == "ms_kanji" || name == "csshiftjis" ||
                 name == "x-sjis";
    const bool ascii = name.empty() || name == "utf-8" || name == "utf8" || name == "ascii" ||
                       name == "us-ascii" || StartsWith(name, "iso-8859-") ||
                       StartsWith(name, "iso8859-") || name == "latin1" ||
                       StartsWith(name, "windows-125") || StartsWith(name, "cp125") ||
                       name == "euc-jp" || name == "eucjp";
    if (!m_shiftJis && !ascii) {
        return Refuse("is in an encoding our formats do not use ('" + name.substr(0, 40) + "')");
    }
    return true;
}

bool XmlScan::SkipPast(const char *end, const char *what) {
    const std::size_t from = m_at;
    while (!AtEnd() && !Starts(end)) {
        Advance();
        if (TooLong(from, what)) {
            return false;
        }
    }
    if (AtEnd()) {
        return false;
    }
    Skip(std::strlen(end));
    return true;
}

bool XmlScan::Text() {
    const std::size_t from = m_at;
    while (!AtEnd() && Peek() != '<') {
        Advance();
        if (TooLong(from, "holds a text")) {
            return false;
        }
    }
    return true;
}

bool XmlScan::Quoted(std::size_t tagStart) {
    const unsigned quote = Peek();
    Advance();
    const std::size_t from = m_at;
    while (!AtEnd() && Peek() != quote) {
        Advance();
        if (TooLong(from, "holds an attribute value")) {
            return false;
        }
    }
    if (AtEnd()) {
        return false;
    }
    Advance();
    return !TooLong(tagStart, "holds a tag");
}

bool XmlScan::StartTag() {
    const std::size_t from = m_at;
    Advance();
    unsigned last = 0;
    while (!AtEnd() && Peek() != '>') {
        if (Peek() == '"' || Peek() == '\'') {
            if (!Quoted(from)) {
                return false;
            }
            last = 0;
            continue;
        }
        last = Peek();
        Advance();
        if (TooLong(from, "holds a tag")) {
            return false;
        }
    }
    if (AtEnd()) {
        return false;
    }
    Advance();
    if (m_depth + 1 > m_bounds.maxDepth) {
        return Refuse("nests elements deeper than " + std::to_string(m_bounds.maxDepth));
    }
    m_depth += last != '/' ? 1 : 0;
    return true;
}

//! Inside the document type's internal subset, at "<!": an entity declaration is refused,
//! any other declaration passed over.
bool XmlScan::Declaration() {
    if (Starts("<!--")) {
        return SkipPast("-->", "holds a comment");
    }
    if (!Starts("<!ENTITY")) {
        Skip(2);
        return true;
    }
    Skip(8);
    while (IsBlank(Peek())) {
        Advance();
    }
    const bool parameter = Peek() == '%';
    if (parameter) {
        Advance();
        while (IsBlank(Peek())) {
            Advance();
        }
    }
    std::string name;
    while (!AtEnd() && !IsBlank(Peek()) && Peek() != '>' && name.size() < 64) {
        name += Peek() < 0x80 ? static_cast<char>(Peek()) : '?';
        Advance();
    }
    return Refuse(std::string("declares the ") + (parameter ? "parameter " : "") + "entity '" +
                  name + "' (our formats declare no entities)");
}

bool XmlScan::DocumentType() {
    const std::size_t from = m_at;
    Skip(9);
    bool subset = false;
    while (!AtEnd()) {
        const unsigned unit = Peek();
        if (unit == '"' || unit == '\'') {
            if (!Quoted(from)) {
                return false;
            }
            continue;
        }
        if (subset && Starts("<!")) {
            if (!Declaration()) {
                return false;
            }
        } else if (subset && Starts("<?")) {
            if (!SkipPast("?>", "holds a processing instruction")) {
                return false;
            }
        } else {
            subset = unit == '[' || (subset && unit != ']');
            Advance();
            if (unit == '>' && !subset) {
                return true;
            }
        }
        if (TooLong(from, "holds a document type")) {
            return false;
        }
    }
    return false;
}

XmlRefusal XmlScan::Run() {
    if (!Encoding()) {
        return m_refusal;
    }
    bool going = true;
    while (going && !AtEnd()) {
        if (Peek() != '<') {
            going = Text();
        } else if (Starts("<!--")) {
            going = SkipPast("-->", "holds a comment");
        } else if (Starts("<![CDATA[")) {
            Skip(9);
            going = SkipPast("]]>", "holds a CDATA section");
        } else if (Starts("<?")) {
            going = SkipPast("?>", "holds a processing instruction");
        } else if (Starts("<!DOCTYPE")) {
            going = DocumentType();
        } else if (Starts("</")) {
            m_depth = m_depth > 0 ? m_depth - 1 : 0;
            going = SkipPast(">", "holds a tag");
        } else {
            going = StartTag();
        }
    }
    return m_refusal;
}

} // namespace

XmlRefusal CheckXmlDocumentSize(std::size_t size, const XmlBounds &bounds) {
    XmlRefusal refusal;
    if (size > bounds.maxDocument) {
        refusal.line = 1;
        refusal.why = "is larger than " + SizeWords(bounds.maxDocument);
    }
    return refusal;
}

XmlRefusal CheckXmlDocument(const char *bytes, std::size_t size, const XmlBounds &bounds) {
    if (bytes == nullptr || size == 0) {
        return XmlRefusal();
    }
    if (size > bounds.maxDocument) {
        return CheckXmlDocumentSize(size, bounds);
    }
    return XmlScan(bytes, size, bounds).Run();
}

} // namespace qorv
