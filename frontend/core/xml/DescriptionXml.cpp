// Plug-in descriptions, read as Xerces-C's SAX2 parser streams them (part of libqorvpl_xml.so).
#include <string>
#include <utility>
#include <vector>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "frontend/core/xml/QorvplXml.h"
#include "frontend/core/xml/StagingLayout.h"
#include "frontend/core/xml/XmlText.h"

namespace qorvpl {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using xmltext::Trimmed;
using xmltext::Wide;

std::wstring Escaped(const std::wstring &text, bool attribute) {
    std::wstring result;
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            result += L"&amp;";
            break;
        case L'<':
            result += L"&lt;";
            break;
        case L'>':
            result += L"&gt;";
            break;
        case L'"':
            result += attribute ? L"&quot;" : L"\"";
            break;
        case L'\r': // read again, a CR would be a line end
            result += L"&#13;";
            break;
        case L'\n':
        case L'\t': // an attribute's blanks would be read as spaces
            result += attribute ? (c == L'\n' ? L"&#10;" : L"&#9;") : std::wstring(1, c);
            break;
        default:
            result += c;
        }
    }
    return result;
}

//! Hands out the file's layout of each element in turn; none when the file had none to give.
class LayoutCursor {
public:
    explicit LayoutCursor(const StagingLayout &layout) : m_layout(layout) {}
    const TagLayout &Next() {
        return m_next < m_layout.tags.size() ? m_layout.tags[m_next++] : m_none;
    }

private:
    const StagingLayout &m_layout;
    std::size_t m_next = 0;
    const TagLayout m_none;
};

std::wstring LineEnds(const std::vector<int> &counts, std::size_t index) {
    return index < counts.size() ? std::wstring(static_cast<std::size_t>(counts[index]), L'\n')
                                 : std::wstring();
}

bool IsXmlBlank(XMLCh c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

using AttributeList = std::vector<std::pair<std::wstring, std::wstring>>;

void AppendAttribute(const std::pair<std::wstring, std::wstring> &attribute,
                     const TagLayout &layout, std::size_t index, std::wstring &out) {
    const std::wstring before = LineEnds(layout.beforeAttribute, index);
    out += (before.empty() ? L" " : before) + attribute.first + L"=\"" +
           Escaped(attribute.second, true) + L"\"" + LineEnds(layout.inAttribute, index);
}

// The start tag with the file's line ends between its attributes (a line end is a blank), the
// attributes in the file's order. An attribute whose name the layout cannot tell (not ASCII in
// the file) takes the line ends of the next one not told. The tag stays open: whether ">" or
// "/>" closes it depends on what follows.
void AppendStartTag(const std::wstring &name, const AttributeList &attributes,
                    const TagLayout &layout, std::wstring &out) {
    out += L"<" + name;
    const std::size_t count = attributes.size();
    std::vector<bool> written(count, false);
    std::vector<std::size_t> untold;
    for (std::size_t index = 0; index < layout.names.size(); ++index) {
        const std::wstring told(layout.names[index].begin(), layout.names[index].end());
        std::size_t found = 0;
        while (found < count && (written[found] || attributes[found].first != told))
            ++found;
        if (found == count) {
            untold.push_back(index);
            continue;
        }
        written[found] = true;
        AppendAttribute(attributes[found], layout, index, out);
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!written[i])
            AppendAttribute(attributes[i], layout,
                            next < untold.size() ? untold[next++] : layout.names.size(), out);
    }
    out += std::wstring(static_cast<std::size_t>(layout.beforeClose), L'\n');
}

//! What the description gives, from one candidate root element: the first element of each
//! field's tag below it (document order), the text they hold, and the markup of the first
//! staging element written again as the plug-in reads it (tags, attributes, texts, comments
//! and CDATA sections, on the lines of the file).
class RootReader {
public:
    static constexpr std::size_t kFields = 7; // the six texts, then OnMenu

    //! `room`: about what the markup may come to (the file's size).
    RootReader(const std::vector<const wchar_t *> &tags, const StagingLayout &layout,
               std::size_t room)
        : m_tags(tags), m_room(room), m_cursor(layout) {}

    //! Events of the elements below the root; `depth` counts from the root's children (1).
    void Start(const std::wstring &name, const AttributeList &attributes, int depth) {
        FlushText();
        for (std::size_t i = 0; i < kFields; ++i) {
            if (m_fieldDepth[i] == 0 && !m_fieldSeen[i] && name == m_tags[i]) {
                m_fieldSeen[i] = true;
                m_fieldDepth[i] = depth;
            }
        }
        if (InStaging()) {
            if (depth == m_stagingDepth + 1)
                m_stagingHasElement = true;
            OpenChild();
        } else if (!m_stagingSeen && name == L"staging") {
            m_stagingSeen = true;
            m_stagingDepth = depth;
            // Written once into room of its size, not moved at every step it grows.
            m_markup.reserve(m_room);
        }
        if (InStaging()) {
            const TagLayout &layout = m_cursor.Next();
            AppendStartTag(name, attributes, layout, m_markup);
            m_endTagEnds.push_back(static_cast<std::size_t>(layout.inEndTag));
            m_open = true;
        }
    }
    void End(const std::wstring &name, int depth) {
        FlushText();
        if (InStaging()) {
            const std::wstring ends(m_endTagEnds.back(), L'\n');
            m_endTagEnds.pop_back();
            m_markup += m_open ? ends + L"/>" : L"</" + name + ends + L">";
            m_open = false;
            if (depth == m_stagingDepth)
                m_stagingDepth = 0;
        }
        for (std::size_t i = 0; i < kFields; ++i) {
            if (m_fieldDepth[i] == depth)
                m_fieldDepth[i] = 0;
        }
    }
    void Characters(const XMLCh *chars, XMLSize_t length) {
        if (length == 0)
            return;
        for (std::size_t i = 0; i < kFields; ++i) {
            if (m_fieldDepth[i] != 0)
                m_fieldText[i].append(chars, length);
        }
        if (InStaging()) {
            for (XMLSize_t i = 0; i < length && !m_stagingHasText; ++i)
                m_stagingHasText = !IsXmlBlank(chars[i]);
            OpenChild();
            m_pending.append(chars, length);
        }
    }
    void Comment(const XMLCh *chars, XMLSize_t length) {
        if (!InStaging())
            return;
        FlushText();
        OpenChild();
        m_markup += L"<!--" + Wide(std::u16string(chars, length).c_str()) + L"-->";
    }
    void Instruction() {
        // A processing instruction is a child the markup does not carry.
        if (InStaging()) {
            FlushText();
            OpenChild();
        }
    }
    void StartCdata() {
        if (!InStaging())
            return;
        FlushText();
        OpenChild();
        m_inCdata = true;
    }
    void EndCdata() {
        if (!InStaging())
            return;
        m_markup += L"<![CDATA[" + Wide(m_pending.c_str()) + L"]]>";
        m_pending.clear();
        m_inCdata = false;
    }

    //! The fields read into `description`, as the tree reader gave them.
    //! The markup is handed over, not copied.
    void Fill(FilDescriptionRecord &description, const StagingLayout &layout) {
        static std::wstring FilDescriptionRecord::*const kTexts[] = {
            &FilDescriptionRecord::name,    &FilDescriptionRecord::engine,
            &FilDescriptionRecord::caption, &FilDescriptionRecord::description,
            &FilDescriptionRecord::icon,    &FilDescriptionRecord::help,
        };
        for (std::size_t i = 0; i + 1 < kFields; ++i) {
            const std::wstring text = Trimmed(Wide(m_fieldText[i].c_str()));
            if (!text.empty())
                description.*kTexts[i] = text;
        }
        if (m_stagingSeen && (m_stagingHasText || m_stagingHasElement)) {
            description.staging = std::move(m_markup);
            description.stagingLine = layout.line;
        }
        const std::wstring onMenu = Trimmed(Wide(m_fieldText[kFields - 1].c_str()));
        if (!onMenu.empty())
            description.OnMenu = onMenu == L"false" ? 0 : 1;
    }

private:
    bool InStaging() const { return m_stagingDepth != 0; }
    //! The open start tag gets its ">": the element has a child.
    void OpenChild() {
        if (m_open) {
            m_markup += L">";
            m_open = false;
        }
    }
    //! The characters so far as one text (a pair of surrogates may come in two pieces).
    void FlushText() {
        if (m_pending.empty() || m_inCdata)
            return;
        m_markup += Escaped(Wide(m_pending.c_str()), false);
        m_pending.clear();
    }

    const std::vector<const wchar_t *> &m_tags;
    std::size_t m_room;
    bool m_fieldSeen[kFields] = {};
    int m_fieldDepth[kFields] = {};
    std::u16string m_fieldText[kFields];
    bool m_stagingSeen = false;
    int m_stagingDepth = 0;
    bool m_stagingHasElement = false;
    bool m_stagingHasText = false; // a character that is no XML blank
    std::u16string m_pending;
    bool m_inCdata = false;
    bool m_open = false;
    std::vector<std::size_t> m_endTagEnds;
    std::wstring m_markup;
    LayoutCursor m_cursor;
};

//! The description read as the parser streams it: the document element when it is a
//! filDescription, and the first filDescription below it, each read as a root; the one below
//! wins, as the tree reader's search found it first.
class DescriptionHandler : public xc::DefaultHandler {
public:
    DescriptionHandler(const std::vector<const wchar_t *> &tags, const StagingLayout &layout,
                       std::size_t room)
        : m_top(tags, layout, room), m_inner(tags, layout, room) {}

    bool HasTop() const { return m_topIsDescription; }
    bool HasInner() const { return m_innerDepth != -1; }
    RootReader &Top() { return m_top; }
    RootReader &Inner() { return m_inner; }
    //! The document element's tag.
    const std::wstring &TopName() const { return m_topName; }

    void startElement(const XMLCh *const, const XMLCh *const, const XMLCh *const qname,
                      const xc::Attributes &attributes) override {
        ++m_depth;
        const std::wstring name = Wide(qname);
        AttributeList list;
        list.reserve(attributes.getLength());
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            list.emplace_back(Wide(attributes.getQName(i)), Wide(attributes.getValue(i)));
        if (m_depth == 1) {
            m_topName = name;
            m_topIsDescription = name == L"filDescription";
            return;
        }
        if (m_topIsDescription)
            m_top.Start(name, list, m_depth - 1);
        if (m_innerDepth > 0)
            m_inner.Start(name, list, m_depth - m_innerDepth);
        else if (m_innerDepth == -1 && name == L"filDescription")
            m_innerDepth = m_depth;
    }
    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const qname) override {
        if (m_depth > 1) {
            const std::wstring name = Wide(qname);
            if (m_topIsDescription)
                m_top.End(name, m_depth - 1);
            if (m_innerDepth > 0 && m_depth > m_innerDepth)
                m_inner.End(name, m_depth - m_innerDepth);
            else if (m_innerDepth == m_depth)
                m_innerDepth = 0; // read whole
        }
        --m_depth;
    }
    void characters(const XMLCh *const chars, const XMLSize_t length) override {
        ForEach([&](RootReader &root) { root.Characters(chars, length); });
    }
    void ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length) override {
        characters(chars, length);
    }
    void processingInstruction(const XMLCh *const, const XMLCh *const) override {
        ForEach([](RootReader &root) { root.Instruction(); });
    }
    void comment(const XMLCh *const chars, const XMLSize_t length) override {
        if (!m_inDocumentType)
            ForEach([&](RootReader &root) { root.Comment(chars, length); });
    }
    void startCDATA() override {
        ForEach([](RootReader &root) { root.StartCdata(); });
    }
    void endCDATA() override {
        ForEach([](RootReader &root) { root.EndCdata(); });
    }
    void startDTD(const XMLCh *const, const XMLCh *const, const XMLCh *const) override {
        m_inDocumentType = true;
    }
    void endDTD() override { m_inDocumentType = false; }

private:
    //! Hands an event inside the document element to the roots it lies below.
    template <class Event> void ForEach(Event event) {
        if (m_depth < 1)
            return;
        if (m_topIsDescription)
            event(m_top);
        if (m_innerDepth > 0 && m_depth >= m_innerDepth)
            event(m_inner);
    }

    RootReader m_top;
    RootReader m_inner;
    int m_depth = 0;
    int m_innerDepth = -1; // -1 none yet, 0 read, else the depth of its tag
    bool m_topIsDescription = false;
    bool m_inDocumentType = false;
    std::wstring m_topName;
};

} // namespace

int ReadFilDescriptionXml(const std::string &bytes, FilDescriptionRecord &description,
                          qorv::XmlRefusal &refusal) {
    const xmltext::XmlPlatform platform;
    if (!platform.up())
        return -1;
    // Streamed, never held as a tree: a description as large as a plug-in takes costs its
    // bytes and the markup written again, not a document tree many times their size.
    static const std::vector<const wchar_t *> kTags = {
        L"name", L"engine", L"caption", L"description", L"icon", L"help", L"OnMenu"};
    // The library reads the document first: the layout of the staging's tags is looked for only
    // in a document it accepts, never in one it refuses.
    xc::DefaultHandler nothing;
    if (!xmltext::StreamBytes(nothing, bytes, "fil-description", kDescriptionBounds, refusal))
        return -1;
    const StagingLayout layout = ScanStagingLayout(bytes);
    DescriptionHandler handler(kTags, layout, bytes.size());
    if (!xmltext::StreamBytes(handler, bytes, "fil-description", kDescriptionBounds, refusal))
        return -1;
    if (handler.HasInner()) {
        handler.Inner().Fill(description, layout);
    } else if (handler.HasTop()) {
        handler.Top().Fill(description, layout);
    } else {
        return -1;
    }
    return 0;
}

} // namespace qorvpl
