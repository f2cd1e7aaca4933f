#pragma once
// Fil: one loaded FIL plug-in: its description, its library with its fil_process entry and
// the output buffer its conversions share. UI thread only.
#include <cstddef>
#include <string>

#include "FilProcess.h"
#include "frontend/core/FilDescriptionRecord.h"

namespace qorv {
struct XmlRefusal;
}

namespace qorvpl {

//! How a plug-in that cannot be used is reported: for the player program a library that
//! cannot be loaded or lacks the entry is written in the log and leaves a notice for a box (in
//! the configured language); the control throws Exception for the first and says nothing of the
//! second.
enum class FilLoadRules { Program, Control };

//! Names the description file in the converter's notes of the staging: each
//! "//@fil 0 KIND LINE ITEM VALUE" of `script` (KIND "staging" for a refused value, "castlimit"
//! for a cast beyond Z, "stagingleft" for an element left out, "stagingtwice" for an element
//! that takes another's place, "stagingcasts" for an element whose lines cast another character)
//! becomes "//@fil 0 KINDfile FILELINE "PATH" ITEM VALUE", LINE (counted from the staging start
//! tag) turned into the file's line. Nothing changes when `stagingLine` is 0 (not known).
void TellStagingFile(std::wstring &script, const std::wstring &path, int stagingLine);

struct FilRefusal;

class Fil {
public:
    Fil();
    //! Releases the library.
    virtual ~Fil();
    Fil(const Fil &) = delete;
    Fil &operator=(const Fil &) = delete;

    //! Reads the description at `path`, loads its library and binds fil_process. 0 on success,
    //! -1 on failure (a library that cannot be loaded or lacks the entry is reported as
    //! `rules` say).
    int Load(const std::wstring &path, FilLoadRules rules = FilLoadRules::Program);
    //! Fills the record from the description; -1 when it is no XML document or has no
    //! filDescription element. A description that is refused or cannot be read (also for want
    //! of memory) is told in the log with its line; nothing it meets leaves this.
    int ReadDescription(const std::wstring &path);
    //! Runs the plug-in (sizing call, then filling call). False when the text changed between
    //! the two calls. A plug-in's qorv::QorvException passes through.
    bool Process(const std::wstring &text, int rangeStart, int rangeEnd, std::wstring &result);

    const std::wstring &GetName() const { return m_description.name; }
    const std::wstring &GetFolder() const { return m_description.folder; }
    FilDescriptionRecord GetDescription() const { return m_description; }
    //! The library path that Load worked out.
    const std::wstring &LibraryPath() const { return m_libraryPath; }
    //! The box text of the last Load's refused library (program rules); empty when none.
    const std::wstring &Notice() const { return m_notice; }

private:
    int ReadDescriptionFile(const std::wstring &path, qorv::XmlRefusal &refusal);

    //! Writes the refusal of the library in the log and keeps the box text as the notice.
    void TellRefused(const std::wstring &path, const FilRefusal &refusal);

    //! One call of the entry; 0 for an empty text, as the engine's binding answers.
    int Convert(const std::wstring &text, int rangeStart, int rangeEnd, const std::wstring &staging,
                wchar_t *output, std::size_t outputSize);

    FilDescriptionRecord m_description;
    std::wstring m_libraryPath;
    std::wstring m_notice;
    std::wstring m_output;
    void *m_library = nullptr;
    FilProcessFunction m_converter = nullptr;
};

} // namespace qorvpl
