/*
 * Joins a converter plug-in to the engine in two stages, binding and converting. Binding starts in
 * LoadFil, which either takes a library path as it is or has the XML fields read first and builds
 * the library path from them; both roads end in LoadDll, which sets the library handle and the
 * converter pointer. Conversion goes through ConvertWithLineFeeds to FilFunction, which needs that
 * pointer and yields 0 while it is null. The staging text read with the description is kept in the
 * object and handed over with each script conversion. GetTextFilter stands apart and uses none of
 * this state.
 */
#include "script/FilProcess.h"

#include <algorithm>
#include <cwchar>

#include "foundation/File.h"
#include "foundation/FileHelpers.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "foundation/XMLParser.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// The folder of a path made absolute lexically, "/" separated and ending in "/": a library is
// never looked up through the loader's search path or a later current folder.
WSTRING AbsoluteFolderOf(const WCS16 *path) {
    const WSTRING full = platform::FullPathW(platform::ToSlashSeparators(path));
    WSTRING folder;
    GetFolderOfPathW(full.c_str(), folder, false);
    return folder;
}

// The element's text as the XML reader gives it; empty when it has none.
WSTRING TagText(XMLParser &parser) {
    // A null has to be caught here, since constructing a string from a null pointer is undefined.
    const WCS16 *value = parser.GetTagValue();
    return value != nullptr ? WSTRING(value) : WSTRING();
}

} // namespace

FilProcess::FilProcess() {
    QORV_TRY
    m_xmlParser.reset(new XMLParser());
    QORV_CATCH("FilProcess::FilProcess()")
}

FilProcess::~FilProcess() {
    // dlclose reports failure by its result only: nothing here throws.
    FreeDll();
}

bool FilProcess::LoadFil(const WCS16 *path) {
    QORV_TRY
    if (path == nullptr)
        return false;
    if (HasExtensionW(path, L".so")) {
        const WSTRING folder = AbsoluteFolderOf(path);
        WSTRING fileName;
        GetFileNameW(path, fileName);
        const bool loaded = LoadDll((folder + fileName).c_str());
        // The fields change only once the library is bound. Caption, staging and the other
        // description fields are not touched on this road.
        if (loaded) {
            m_engine = fileName;
            GetBaseNameW(path, m_name, false);
            m_folder = folder;
        }
        return loaded;
    }
    if (!ReadFilDescription(path))
        return false;
    // Set before the load, so the folder and the fields just read describe this plug-in even when
    // LoadDll then returns false.
    m_folder = AbsoluteFolderOf(path);
    WSTRING library = m_folder + m_engine;
    WSTRING engineFile;
    GetFileNameW(m_engine.c_str(), engineFile);
    // Only the file name is searched for a dot, so one in a folder part of the engine text does
    // not count. "conv" becomes "conv.so", while "conv.so" and "conv.1" stay as written.
    if (engineFile.find(L'.') == WSTRING::npos)
        library += L".so";
    return LoadDll(library.c_str());
    QORV_CATCH("FilProcess::LoadFil(const WCS16* filPath)")
}

bool FilProcess::ReadFilDescription(const WCS16 *path) {
    QORV_TRY
    if (!m_xmlParser || path == nullptr)
        return false;
    if (!IsFileReadableW(path))
        return false;
    if (!m_xmlParser->Parse(path))
        return false;
    // The result is kept apart from the staging step below: a description that names an engine
    // succeeds with or without a staging text.
    const bool result = SetValueFromXMLParser(m_xmlParser.get());
    if (m_staging.empty())
        SetStagingInFil(path, m_xmlParser.get());
    return result;
    QORV_CATCH("FilProcess::ReadFilDescription(const WCS16* filPath)")
}

bool FilProcess::SetValueFromXMLParser(XMLParser *parser) {
    QORV_TRY
    if (parser == nullptr || !parser->IsXMLFileReadable())
        return false;
    bool engineFound = false;
    while (parser->Read()) {
        // The second argument counts levels upwards: 0 is the element itself, 1 its parent. A
        // "name" nested deeper in the description is therefore passed over. When a field occurs
        // twice, the later one wins, except that an empty engine never replaces a filled one.
        if (parser->GetNodeType() != XMLParser::NODE_ELEMENT ||
            !parser->IsEqualTagName(L"filDescription", 1))
            continue;
        if (parser->IsEqualTagName(L"name", 0)) {
            m_name = TagText(*parser);
        } else if (parser->IsEqualTagName(L"caption", 0)) {
            m_caption = TagText(*parser);
        } else if (parser->IsEqualTagName(L"description", 0)) {
            m_description = TagText(*parser);
        } else if (parser->IsEqualTagName(L"engine", 0)) {
            const WSTRING engine = TagText(*parser);
            if (!engine.empty()) {
                m_engine = engine;
                engineFound = true;
            }
        } else if (parser->IsEqualTagName(L"icon", 0)) {
            m_icon = TagText(*parser);
        } else if (parser->IsEqualTagName(L"help", 0)) {
            m_help = TagText(*parser);
        } else if (parser->IsEqualTagName(L"staging", 0)) {
            m_staging = TagText(*parser);
        } else if (parser->IsEqualTagName(L"OnMenu", 0)) {
            // Just the exact text "false" hides the entry; "False", "0" and an empty element all
            // give true.
            m_onMenu = TagText(*parser) != L"false";
        }
    }
    return engineFound;
    QORV_CATCH("FilProcess::SetValueFromXMLParser(XMLParser* xmlParser)")
}

bool FilProcess::SetStagingInFil(const WCS16 *path, XMLParser *parser) {
    QORV_TRY
    if (path == nullptr)
        return false;
    // Opened at the end, so that the position read next is the file's size.
    File file(path, std::ios::in | std::ios::binary | std::ios::ate);
    if (!file.is_open())
        return false;
    const std::streamoff size = file.tellg();
    // Covers an empty file and the -1 that tellg gives on failure, before the value is cast to an
    // unsigned size.
    if (size <= 0)
        return false;
    CSTRING bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0, std::ios::beg);
    file.read(&bytes[0], size);
    // A short read cuts the buffer to what arrived, so no zero padding reaches the decoder.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    file.close();

    // Read in the encoding the XML reader read the description in (a UTF-16 or ISO-2022-JP
    // one as well), never cut from the bytes in another.
    WSTRING text;
    if (!XMLParser::DecodeDocument(bytes, parser != nullptr ? parser->GetEncoding() : nullptr,
                                   text))
        return false;
    const WSTRING staging = ExtractBetweenMarkersW(text.c_str(), L"<staging>", L"</staging>");
    if (staging.empty())
        return false;
    m_staging = staging;
    return true;
    QORV_CATCH("FilProcess::SetStagingInFil(const WCS16* filPath, XMLParser* xmlParser)")
}

bool FilProcess::LoadDll(const WCS16 *path) {
    QORV_TRY
    if (path == nullptr || !IsFileReadableW(path))
        return false;
    // An unreadable path has returned by now and left the earlier binding alone. From here on the
    // old library is gone, and a failed load leaves no converter.
    FreeDll();
    m_library = SysLoadLibrary(path);
    if (m_library == nullptr)
        return false;
    m_converter = reinterpret_cast<FilProcessFunction>(SysGetProcAddress(m_library, "fil_process"));
    if (m_converter == nullptr) {
        FreeDll();
        return false;
    }
    return true;
    QORV_CATCH("FilProcess::LoadDll(const WCS16* dllPath)")
}

void FilProcess::FreeDll() {
    QORV_TRY
    if (m_library != nullptr)
        SysFreeLibrary(m_library);
    // Both pointers are cleared together: the converter's code lies in the library, and a null
    // handle makes a second call, such as the destructor's, do nothing.
    m_library = nullptr;
    m_converter = nullptr;
    QORV_CATCH("FilProcess::FreeDll()")
}

int FilProcess::FilFunction(const WCS16 *input, int rangeStart, int rangeEnd,
                            const WSTRING &staging, WCS16 *output, std::size_t outputSize,
                            bool withSetup) {
    QORV_TRY
        // The plug-in's contract has no set-up switch: both forms make the same call.
        (void) withSetup;
    if (input == nullptr || *input == L'\0' || !CanFilBeUsed())
        return 0;
    // The plug-in gets the address of the string object, not its characters, so both sides must be
    // built with the same string layout.
    return static_cast<int>(m_converter(input, rangeStart, rangeEnd, &staging, output, outputSize));
    QORV_CATCH("FilProcess::FilFunction(const WCS16* input, int rangeStart, int rangeEnd, const "
               "WSTRING& staging, WCS16* output, size_t outputSize, bool withSetup)")
}

int FilProcess::GetQorvScript(const WCS16 *input, int rangeStart, int rangeEnd, WCS16 *output,
                              std::size_t outputSize) {
    QORV_TRY
    return ConvertWithLineFeeds(input, rangeStart, rangeEnd, output, outputSize, true);
    QORV_CATCH("FilProcess::GetQorvScript(const WCS16* input, int rangeStart, int rangeEnd, "
               "WCS16* output, size_t outputSize)")
}

int FilProcess::GetQorvScriptNoSetup(const WCS16 *input, int rangeStart, int rangeEnd,
                                     WCS16 *output, std::size_t outputSize) {
    QORV_TRY
    return ConvertWithLineFeeds(input, rangeStart, rangeEnd, output, outputSize, false);
    QORV_CATCH("FilProcess::GetQorvScriptNoSetup(const WCS16* input, int rangeStart, int "
               "rangeEnd, WCS16* output, size_t outputSize)")
}

int FilProcess::ConvertWithLineFeeds(const WCS16 *input, int rangeStart, int rangeEnd,
                                     WCS16 *output, std::size_t outputSize, bool withSetup) {
    if (input == nullptr)
        return 0;
    WSTRING text = input;
    // CR LF and a CR alone both end a line; the plug-ins read LF.
    ReplaceAllW(text, L"\r\n", L"\n");
    // Has to follow the pair replacement: run first, it would turn "a\r\nb" into "a\n\nb" and add
    // an empty line.
    std::replace(text.begin(), text.end(), L'\r', L'\n');
    return FilFunction(text.c_str(), rangeStart, rangeEnd, m_staging, output, outputSize,
                       withSetup);
}

// The result points into the caller's text and is no copy, so it lives only as long as `input`.
// For a first line //!textfilter="abc" followed by a line X, `name` becomes abc and the result
// points at X.
const WCS16 *FilProcess::GetTextFilter(const WCS16 *input, WSTRING &name) {
    QORV_TRY
    name.clear();
    if (input == nullptr)
        return nullptr;
    const WSTRING firstLine = GetFirstLineW(input);
    const WCS16 *value = FindValueAfterKeyW(firstLine.c_str(), L"//!", L"textfilter", L"=");
    if (value == nullptr)
        return input;
    const WSTRING rest = TrimW(value);
    // An unquoted value is no directive: the whole input comes back, its first line included.
    if (rest.empty() || rest[0] != L'"')
        return input;
    const WSTRING found = StripEnclosingCharsW(rest.c_str(), L"\"");
    if (found.empty())
        return input;
    name = found;
    const WCS16 *text = SkipFirstLineW(input);
    // With nothing after the directive line the result is the input's terminator, an empty text,
    // so that null keeps meaning a null input.
    return text != nullptr ? text : input + std::wcslen(input);
    QORV_CATCH("FilProcess::GetTextFilter(const WCS16* input, WSTRING& filName)")
}

} // namespace qorv
