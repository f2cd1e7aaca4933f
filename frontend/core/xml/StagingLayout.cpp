/*
 * Finds the staging element in the raw bytes of a description and counts the line ends inside its
 * tags. The bytes first become a view with one character for each markup unit, which a scanner
 * then walks once from front to back. All movement goes through one method that counts line ends
 * as it passes them, so the line number always matches the position. Tags before the staging
 * element are read into a throwaway record, and the scan ends when the staging element closes or
 * the text runs out.
 */
#include "frontend/core/xml/StagingLayout.h"

#include <cstring>
#include <utility>

namespace qorvpl {

namespace {

//! The file as one character a unit, units above ASCII as 'x': enough to see the markup.
std::string MarkupView(const std::string &bytes) {
    const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const std::size_t size = bytes.size();
    // Big-endian is told by the mark FE FF or by a zero first byte, as in 00 3C for "<";
    // little-endian is the mirror of this.
    const bool big =
        size >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) != 0));
    const bool little =
        size >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) != 0 && byte(1) == 0));
    if (!big && !little)
        return bytes;
    std::string view;
    // Two bytes make one unit: 3C 00 in little-endian gives 0x003C, "<". The mark itself is above
    // ASCII and becomes "x", and an odd last byte is dropped.
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        const unsigned unit = big ? byte(at) << 8 | byte(at + 1) : byte(at + 1) << 8 | byte(at);
        view += unit < 0x80 ? static_cast<char>(unit) : 'x';
    }
    return view;
}

class Scanner {
public:
    explicit Scanner(std::string text) : m_text(std::move(text)) {}

    StagingLayout Scan() {
        bool inDescription = false;
        // Indices and not pointers, since the vector of tags moves its elements when it grows.
        std::vector<std::size_t> open; // tags of the staging element not yet closed
        while (Skip("<")) {
            // The longer openings are tested before "<!", which would match them too. Comments and
            // CDATA sections are passed whole, so that a "<" in them is not taken for a tag.
            if (Starts("<!--")) {
                SkipPast("-->");
            } else if (Starts("<![CDATA[")) {
                SkipPast("]]>");
            } else if (Starts("<?")) {
                SkipPast("?>");
            } else if (Starts("<!")) {
                SkipDeclaration();
            } else if (Starts("</")) {
                const int ends = EndTag();
                // Elements close in the reverse order of opening, so the end tag belongs to the
                // last open index. Before the staging element is found the stack is empty and end
                // tags are ignored.
                if (!open.empty()) {
                    m_layout.tags[open.back()].inEndTag = ends;
                    open.pop_back();
                    if (open.empty())
                        break;
                }
            } else {
                // Taken at the "<", before the name and attributes move the line count on.
                const int line = m_line;
                const std::string name = Name(1);
                if (!inDescription || (m_layout.line == 0 && name != "staging")) {
                    inDescription = inDescription || name == "filDescription";
                    TagLayout passed;
                    // Read in full although the result is dropped, so that a "<" or ">" within a
                    // quoted value does not mislead the search.
                    StartTag(passed);
                    continue;
                }
                if (m_layout.line == 0)
                    m_layout.line = line;
                m_layout.tags.emplace_back();
                // An empty-element tag has no end tag and is never pushed. With nothing open it is
                // the staging element itself, and the scan is over.
                if (!StartTag(m_layout.tags.back()))
                    open.push_back(m_layout.tags.size() - 1);
                else if (open.empty())
                    break;
            }
        }
        return m_layout;
    }

private:
    bool Starts(const char *text) const {
        return m_text.compare(m_at, std::strlen(text), text) == 0;
    }

    //! Moves to `to` (an index), counting the line ends passed: LF, CR LF and a lone CR.
    int MoveTo(std::size_t to) {
        int ends = 0;
        for (; m_at < to && m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            // A CR followed by LF is not counted, the LF after it is; so CR LF adds one even when
            // two moves split it.
            if (c == '\n' || (c == '\r' && (m_at + 1 >= m_text.size() || m_text[m_at + 1] != '\n')))
                ++ends;
        }
        m_line += ends;
        return ends;
    }

    //! Moves to the next `text`; false (at the end) when there is none.
    bool Skip(const char *text) {
        const std::size_t found = m_text.find(text, m_at);
        MoveTo(found == std::string::npos ? m_text.size() : found);
        return found != std::string::npos;
    }

    void SkipPast(const char *text) {
        if (Skip(text))
            MoveTo(m_at + std::strlen(text));
    }

    //! A DOCTYPE with or without an internal subset.
    void SkipDeclaration() {
        const std::size_t close = m_text.find('>', m_at);
        const std::size_t subset = m_text.find('[', m_at);
        // Only a "[" before the first ">" opens a subset; a later one belongs to the document's
        // content.
        if (subset != std::string::npos && subset < close)
            SkipPast("]");
        SkipPast(">");
    }

    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    int Blanks() {
        std::size_t to = m_at;
        while (to < m_text.size() && Blank(m_text[to]))
            ++to;
        return MoveTo(to);
    }

    //! The name after `skip` characters; stops before a blank, "=", "/" or ">".
    std::string Name(std::size_t skip) {
        MoveTo(m_at + skip);
        const std::size_t from = m_at;
        while (m_at < m_text.size() && !Blank(m_text[m_at]) &&
               std::strchr("=/>", m_text[m_at]) == nullptr)
            ++m_at;
        return m_text.substr(from, m_at - from);
    }

    int EndTag() {
        Name(2);
        const int ends = Blanks();
        SkipPast(">");
        return ends;
    }

    //! Reads the attributes and the close of a start tag; true for an empty-element tag.
    bool StartTag(TagLayout &tag) {
        for (;;) {
            // These line ends belong to the next attribute if one follows, otherwise to the close
            // of the tag.
            const int before = Blanks();
            if (m_at >= m_text.size() || m_text[m_at] == '>' || m_text[m_at] == '/') {
                tag.beforeClose = before;
                const bool empty = m_at < m_text.size() && m_text[m_at] == '/';
                SkipPast(">");
                return empty;
            }
            tag.beforeAttribute.push_back(before);
            const int line = m_line;
            tag.names.push_back(Name(0));
            Blanks();
            MoveTo(m_at + 1); // "="
            Blanks();
            const char quote = m_at < m_text.size() ? m_text[m_at] : '"';
            MoveTo(m_at + 1);
            SkipPast(quote == '\'' ? "'" : "\"");
            tag.inAttribute.push_back(m_line - line);
        }
    }

    std::string m_text;
    std::size_t m_at = 0;
    int m_line = 1;
    StagingLayout m_layout;
};

} // namespace

StagingLayout ScanStagingLayout(const std::string &bytes) {
    return Scanner(MarkupView(bytes)).Scan();
}

} // namespace qorvpl
