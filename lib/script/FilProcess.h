#pragma once
// qorv::FilProcess: the engine's binding of one FIL converter plug-in. It reads the plug-in's
// description (*.fil, root element filDescription), loads the library the description names
// from the description's own folder, binds its fil_process and converts FIL text through it.
//
// A plug-in may throw qorv::QorvException out of a conversion. The trail of such an exception
// points at texts inside the plug-in, so the binding (which unloads the library when it goes)
// must outlive every exception it passed on.
#include <cstddef>
#include <memory>

// The plug-in entry point of lib/ (a quoted name would find this header itself).
#include <FilProcess.h>

#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class XMLParser;

// Exported: the player program binds its plug-ins through it.
class QORV_API FilProcess {
public:
    //! An empty binding with its own XML reader.
    FilProcess();
    //! Frees the library and the reader.
    virtual ~FilProcess();
    FilProcess(const FilProcess &) = delete;
    FilProcess &operator=(const FilProcess &) = delete;

    //! Binds the plug-in of a description, or a library named directly (".so", any case).
    //! The library always lies in the description's folder, made absolute; an engine text
    //! without an extension gets ".so". True when fil_process is bound.
    bool LoadFil(const WCS16 *path);
    //! Parses a description and takes its fields; true when it names an engine. Throws
    //! QorvException for a description that is not well-formed XML.
    bool ReadFilDescription(const WCS16 *path);
    //! Takes the fields of the direct children of filDescription elements; true when an
    //! engine text was found.
    bool SetValueFromXMLParser(XMLParser *parser);
    //! Takes the staging element's source text, tags included, out of the file; true when one
    //! was taken.
    bool SetStagingInFil(const WCS16 *path, XMLParser *parser);
    //! Loads a library (absolute path) and binds fil_process; a library without it is unloaded.
    bool LoadDll(const WCS16 *path);
    //! Unloads the library and forgets the converter.
    void FreeDll();

    //! Calls the converter once; 0 without a call for an empty input or no converter.
    int FilFunction(const WCS16 *input, int rangeStart, int rangeEnd, const WSTRING &staging,
                    WCS16 *output, std::size_t outputSize, bool withSetup);
    //! Converts `input` (CR LF made LF) with the description's staging text. With a null
    //! output: the size needed, terminator included; with a buffer of that size: the length.
    int GetQorvScript(const WCS16 *input, int rangeStart, int rangeEnd, WCS16 *output,
                      std::size_t outputSize);
    //! The same call; the plug-in sees no difference.
    int GetQorvScriptNoSetup(const WCS16 *input, int rangeStart, int rangeEnd, WCS16 *output,
                             std::size_t outputSize);

    //! Reads a first-line "//!textfilter=\"name\"" directive: the name goes to `name` and the
    //! result is where the text after that line begins; without a quoted name, the input
    //! itself (name empty). Null for null. Needs no loaded plug-in.
    static const WCS16 *GetTextFilter(const WCS16 *input, WSTRING &name);

    const WCS16 *GetFilName() const { return m_name.c_str(); }
    //! The description's folder (absolute, ending in "/").
    const WCS16 *GetFilPath() const { return m_folder.c_str(); }
    const WCS16 *GetFilCaption() const { return m_caption.c_str(); }
    const WCS16 *GetFilDescription() const { return m_description.c_str(); }
    //! The engine text as the description writes it.
    const WCS16 *GetFilEngine() const { return m_engine.c_str(); }
    const WCS16 *GetFilIcon() const { return m_icon.c_str(); }
    const WCS16 *GetFilHelp() const { return m_help.c_str(); }
    const WCS16 *GetFilStaging() const { return m_staging.c_str(); }
    bool GetFilOnMenu() const { return m_onMenu; }
    bool CanFilBeUsed() const { return m_converter != nullptr; }

private:
    //! The input with CR LF made LF, through FilFunction with the staging text; 0 for null.
    int ConvertWithLineFeeds(const WCS16 *input, int rangeStart, int rangeEnd, WCS16 *output,
                             std::size_t outputSize, bool withSetup);

    void *m_library = nullptr;
    FilProcessFunction m_converter = nullptr;
    std::unique_ptr<XMLParser> m_xmlParser;
    WSTRING m_folder;
    WSTRING m_name;
    WSTRING m_caption;
    WSTRING m_description;
    WSTRING m_engine;
    WSTRING m_icon;
    WSTRING m_help;
    WSTRING m_staging;
    bool m_onMenu = true;
};

} // namespace qorv
