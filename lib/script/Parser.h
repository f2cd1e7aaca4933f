#pragma once
// The script parser: turns Qorv script text into the list of parsed lines that the player walks.
// The command tables of the built-in templates are shared by every parser of the process, so a
// parser holds only its own texts and lists and is cheap to make, on the heap or the stack.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/QorvTypes.h"
#include "script/Doit.h"
#include "script/CommandTables.h"

namespace qorv {

class ParserTables;

//! How the lines of the last parse ended: every line of the text (a last line end does not
//! begin one more) in exactly one of these.
struct LineLedger {
    std::int32_t run = 0;     //!< made a record
    std::int32_t comment = 0; //!< blank, a comment, a block comment's, a FIL mark
    std::int32_t skipped = 0; //!< after end(), which ends the script there
    std::int32_t told = 0;    //!< not run, and told with what was left out
    std::int32_t Total() const { return run + comment + skipped + told; }
};

class Parser {
public:
    //! Takes the shared command tables of the built-in templates (and has the pre-3.0
    //! converter build its own, since the converter is on at this point).
    Parser();
    //! Has the pre-3.0 converter free its tables, frees both lists and any private tables.
    virtual ~Parser();
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // ---- command tables ----

    //! Uses the shared tables of the built-in templates.
    bool ReadQorvSpec();
    //! Builds private tables from the given template tables (each ended by a null entry);
    //! false (message (14,0)) when a template table is empty. The built-in templates give the
    //! shared tables.
    bool ReadQorvSpec(const CHAR8 *const *templatesC, const WCS16 *const *templatesW);
    //! Keeps the text of the capture() template; true when found in both widths.
    bool ReadCaptureCommand();
    //! Empties the command table (the parser's tables become private).
    void InitializeScriptSpec();
    //! Empties the object table (the parser's tables become private).
    void InitializeScriptEvent();
    //! Empties the command table; its texts go with the tables.
    void FinalizeScriptSpec();
    //! Nothing to do: the object table shares the command table's texts.
    void FinalizeScriptEvent();

    const CommandSpec *GetCommandSpecs() const;
    const ObjectSpec *GetObjectSpecs() const;

    // ---- header ----

    //! Reads the header of a script (version, encoding, header text); true when an encoding
    //! was given. A null text leaves version 0.0, encoding -1 and an empty header text.
    bool AnalyzeScriptHeaderC(const CHAR8 *text);
    bool AnalyzeScriptHeaderW(const WCS16 *text);
    //! Reads the first line of `script` as a version line; sets `comma` to the line's first
    //! comma (null when it has none).
    bool GetScriptVersion(CHAR8 *script, FLOAT32 &version, CHAR8 **comma);
    bool GetScriptVersion(WCS16 *script, FLOAT32 &version, WCS16 **comma);
    //! Reads the first line of `script` as an encoding clause beginning with "," (comma true)
    //! or as an encoding line beginning with "//!".
    bool GetScriptEncoding(CHAR8 *script, E_TYPE_ENCODE &encoding, bool comma);
    bool GetScriptEncoding(WCS16 *script, E_TYPE_ENCODE &encoding, bool comma);
    //! Encoding of the last header read (-1 when none).
    E_TYPE_ENCODE GetScriptEncoding() const { return m_encoding; }
    //! Version of the last header read (0.0 when none).
    FLOAT32 GetQorvVersion() const { return m_version; }
    //! Lines of the last header read (0, 1 or 2).
    int GetScriptHeaderLines() const { return m_headerLines; }
    const CSTRING &GetScriptHeaderC() const { return m_narrow.header; }
    const WSTRING &GetScriptHeaderW() const { return m_wide.header; }
    //! Gives a wide script a header line for `encoding`; true only when the script had no
    //! header and the line was put in front.
    bool SetScriptHeaderW(WSTRING &script, E_TYPE_ENCODE encoding);

    // ---- statements ----

    //! Parses a whole script into the main (main true) or the interrupt list; null for null.
    Doit *OriginalParse(const CHAR8 *text, bool main);
    Doit *OriginalParse(const WCS16 *text, bool main);
    //! Copies one line into `line` with blanks, tabs and "//" comments outside quotes
    //! dropped; returns the position after its line end (LF, CR LF or a CR alone), or null at
    //! the end of the text. `unbalanced` is set when a line with a line end left a quote open.
    static const CHAR8 *ReadLine(const CHAR8 *text, CSTRING &line, uINT32 &unbalanced);
    static const WCS16 *ReadLine(const WCS16 *text, WSTRING &line, uINT32 &unbalanced);
    //! Copies text up to the first character of `delimiter` outside quotes into `token` and
    //! returns the position after it; null (token untouched) when the text ends first.
    static const CHAR8 *ExtractToken(const CHAR8 *text, const CHAR8 *delimiter, CSTRING &token);
    static const WCS16 *ExtractToken(const WCS16 *text, const WCS16 *delimiter, WSTRING &token);
    //! Value type (E_LETTER_TYPE) of a parameter text.
    static std::int32_t CheckLetterType(const CHAR8 *text);
    static std::int32_t CheckLetterType(const WCS16 *text);
    //! Numeric value of a parameter text of the given type.
    static FLOAT32 Letter2Float(const CHAR8 *text, std::int32_t type);
    static FLOAT32 Letter2Float(const WCS16 *text, std::int32_t type);

    // ---- parser object ----

    //! Parses wide script text through its narrow form (converted with the header's encoding).
    Doit *ParseC(const WCS16 *text, bool main);
    //! Parses a script file, its bytes as they are.
    Doit *Parse(const WCS16 *path, bool main);
    //! Parses wide script text as wide text and builds the wide capture variant.
    Doit *ParseW(const WCS16 *text, bool main);
    //! Frees the list in `slot` (its records and both widths of every value) and nulls the
    //! slot; false when the slot or the list is null.
    bool FreeDoit(Doit **slot);
    //! The list slots, for handing to FreeDoit.
    Doit **GetMainListSlot() { return &m_mainList; }
    Doit **GetInterruptListSlot() { return &m_interruptList; }

    void SetUseConverter(bool on) { m_useConverter = on; }
    bool GetUseConverter() const { return m_useConverter; }
    //! Whether the scripts given were converted from a FIL text: only then do their "//@fil"
    //! marks name the FIL lines and carry the converter's notes (off: they are comments).
    void SetFilMarks(bool on) { m_filMarks = on; }
    bool GetFilMarks() const { return m_filMarks; }
    //! How the lines of the last parse ended.
    const LineLedger &GetLineLedger() const { return m_ledger; }

    //! The last script text given, in both widths. The width a parse does not read is made at
    //! the first call: the narrow form of ParseW's text, the wide form of a file's script and
    //! (when its narrow form gives it back) of ParseC's text.
    const CSTRING &GetScriptTextC() const;
    const WSTRING &GetScriptTextW() const;
    //! The capture variant of the last script, per width.
    const WCS16 *GetQorvScriptForCaptureW() const { return m_wide.Capture().c_str(); }
    const CHAR8 *GetQorvScriptForCaptureC() const { return m_narrow.Capture().c_str(); }
    //! Builds the capture variant of the given width from `list`; false for a null list or
    //! when no variant was made.
    bool SetQorvScriptForCapture(Doit *list, bool narrow);
    //! True when the list holds a direct capture() record.
    bool IsExistCaptureCommand(Doit *list, bool narrow) const;
    //! True when a direct skipscript "off" record follows a skipscript "on" record.
    bool IsExistSkipScriptCommand(Doit *list, bool narrow) const;
    //! True when the record is the direct command skipscript with switch "off".
    bool IsSkipScriptOffCommand(Doit *record, bool narrow) const;

private:
    //! Texts the parser keeps once per width.
    template <class C> struct WidthTexts {
        std::basic_string<C> header;         //!< header lines of the last header read
        std::basic_string<C> script;         //!< the last script given
        std::basic_string<C> capture;        //!< the script with a capture line
        std::basic_string<C> firstStatement; //!< raw first statement line of the last parse
        std::basic_string<C> firstSkipOff;   //!< raw first skipscript(switch=off) line
        std::basic_string<C> captureCommand; //!< text of the capture() template
        //! The variant is the script itself, which holds a capture line already.
        bool captureIsScript = false;

        const std::basic_string<C> &Capture() const { return captureIsScript ? script : capture; }
        //! The script is to be replaced: a variant it is goes on as a text of its own.
        void KeepCapture() {
            if (captureIsScript)
                capture = std::move(script);
            captureIsScript = false;
        }
    };
    template <class C> WidthTexts<C> &Texts();
    template <class C> const WidthTexts<C> &Texts() const;

    template <class C> bool AnalyzeScriptHeaderT(const C *text);
    template <class C> bool GetScriptVersionT(C *script, FLOAT32 &version, C **comma);
    template <class C> bool GetScriptEncodingT(C *script, E_TYPE_ENCODE &encoding, bool comma);
    template <class C> Doit *OriginalParseT(const C *text, bool main);
    void WriteConvertedScript(const CHAR8 *text);
    //! Tells a header that the last header read missed or read as another version than the
    //! player plays: one below blank lines, a first line "//!QORV" without its version word or
    //! number, a version above 3.0. `text` is the script after any byte-order mark.
    void TellHeaderMistakes(const CHAR8 *text) const;
    template <class C> bool SetQorvScriptForCaptureT(Doit *list);
    template <class C> bool IsExistCaptureCommandT(Doit *list) const;
    template <class C> bool IsExistSkipScriptCommandT(Doit *list) const;
    template <class C> bool IsSkipScriptOffCommandT(Doit *record) const;
    void KeepWideScript(const WCS16 *text);
    void KeepNarrowScript(const WCS16 *text);
    //! Tells an encoding the header named that no script is read in (and what it is read as).
    void TellUnknownEncoding() const;
    //! The tables this parser reads: its own, or the shared ones (built at the first use).
    const ParserTables &Tables() const;
    //! The parser's tables made private (a copy of the shared entries when they were shared).
    ParserTables &OwnTables();

    FLOAT32 m_version = 0.0f;
    E_TYPE_ENCODE m_encoding = E_TYPE_ENCODE_NONE;
    //! The name an encoding clause of the header gave that no script is read in; empty when
    //! the clause named a known one, or there was none.
    CSTRING m_unknownEncoding;
    std::int32_t m_unknownEncodingLine = 1;
    int m_headerLines = 0;
    Doit *m_mainList = nullptr;
    Doit *m_interruptList = nullptr;
    bool m_useConverter = true;
    bool m_filMarks = false;
    LineLedger m_ledger;
    WidthTexts<CHAR8> m_narrow;
    WidthTexts<WCS16> m_wide;
    //! The wide script, or the narrow one, is still to be made from the other, in
    //! m_pendingEncoding.
    bool m_wideScriptPending = false;
    bool m_narrowScriptPending = false;
    E_TYPE_ENCODE m_pendingEncoding = E_TYPE_ENCODE_NONE;
    const ParserTables *m_tables = nullptr;    //!< m_ownTables, or null for the shared tables
    std::unique_ptr<ParserTables> m_ownTables; //!< tables built from templates of its own
};

template <> inline Parser::WidthTexts<CHAR8> &Parser::Texts<CHAR8>() {
    return m_narrow;
}
template <> inline Parser::WidthTexts<WCS16> &Parser::Texts<WCS16>() {
    return m_wide;
}
template <> inline const Parser::WidthTexts<CHAR8> &Parser::Texts<CHAR8>() const {
    return m_narrow;
}
template <> inline const Parser::WidthTexts<WCS16> &Parser::Texts<WCS16>() const {
    return m_wide;
}

} // namespace qorv
