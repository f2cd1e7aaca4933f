#include "foundation/ConfigData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "foundation/FileHelpers.h"
#include "foundation/FiniteNumbers.h"
#include "foundation/Log.h"
#include "foundation/MessageTable.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/ScriptNumbers.h"
#include "foundation/TextEncoding.h"
#include "foundation/XMLParser.h"
#include "platform/CodePage.h"
#include "platform/Folders.h"
#include "platform/FontResolver.h"
#include "platform/PathLayer.h"
#include "platform/ProgramFolder.h"
#include "platform/ReadOpen.h"

namespace qorv {

ConfigData *ConfigData::s_instance = nullptr;

namespace {

//! A folder ends in "/" unless it already ends in a separator; empty stays empty.
WSTRING WithSeparator(const WSTRING &folder) {
    if (folder.empty() || folder.back() == L'/' || folder.back() == L'\\') {
        return folder;
    }
    return folder + L"/";
}

WSTRING WideOfUtf8(const std::string &text) {
    WSTRING wide;
    platform::CodePage::ToWide(platform::CodePage::kUtf8, text.data(), text.size(), wide);
    return wide;
}

std::string Utf8OfWide(const WCS16 *text) {
    std::string utf8;
    if (text != nullptr) {
        platform::CodePage::FromWide(platform::CodePage::kUtf8, text, std::wcslen(text), utf8);
    }
    return utf8;
}

//! Sets both forms of a path from the wide one; false when the narrow conversion fails (the
//! narrow form then stays empty).
template <class Pair> bool SetBoth(Pair &pair, const WSTRING &wide) {
    pair.wide = wide;
    pair.narrow = NarrowPathOf(wide);
    return wide.empty() || !pair.narrow.empty();
}

//! The folder that "USER_TEMP" stands for: the user's own folder "vynplayer-UID" in the
//! system's temporary folder ($TMPDIR, else /tmp), which other users share; not the engine's
//! private one (which is removed at exit, a log inside it included). The log makes it with
//! mode 0700 and checks its owner and mode before it writes there.
WSTRING UserTemporaryFolder() {
    return WithSeparator(WideOfUtf8(platform::UserTemporaryFolder().c_str()));
}

const WCS16 kRoot[] = L"VynCoreConfig";
const WCS16 kItem[] = L"Item";
const WCS16 kGroup[] = L"Group";
const WCS16 kName[] = L"name";
const WCS16 kType[] = L"type";

} // namespace

namespace {

// Guards the making and the deleting of the store: reads ahead on workers ask for it too, and
// two first calls at once make one store, not two.
std::mutex &InstanceLock() {
    static std::mutex *lock = new std::mutex; // outlives every static destructor
    return *lock;
}

} // namespace

ConfigData *ConfigData::GetInstance() {
    QORV_TRY
    std::lock_guard<std::mutex> hold(InstanceLock());
    if (s_instance == nullptr) {
        s_instance = new ConfigData();
    }
    return s_instance;
    QORV_CATCH("ConfigData::GetInstance()")
}

void ConfigData::DeleteInstance() {
    QORV_TRY
    std::lock_guard<std::mutex> hold(InstanceLock());
    delete s_instance;
    s_instance = nullptr;
    QORV_CATCH("ConfigData::DeleteInstance()")
}

ConfigData::ConfigData() {
    QORV_TRY
    m_voiceTypes.resize(VOICE_TYPE_COUNT);
    for (std::size_t i = 0; i < VOICE_TYPE_COUNT; ++i) {
        m_voiceTypes[i].voiceType = VOICE_TYPE_NAMES[i];
    }
    SetExecutionPath();
    SetProductPath();
    SetDataFilesPath();
    SetOperatingSystemPath();
    SetFontsFolderPath();
    SetTemporaryPath();

    // One reader for both files, alive during construction only.
    std::unique_ptr<XMLParser> xml(new XMLParser());
    struct ClearOnExit {
        XMLParser *&field;
        ~ClearOnExit() { field = nullptr; }
    } clear{m_xml};
    m_xml = xml.get();
    m_missingReader = xml->MissingReader();
    SetConfigData(m_xml);
    SetFontDetailData(m_xml);
    // The files' bytes were kept for the refusals' lines; the places found stay.
    for (RefusalCursor &cursor : m_refusalCursors) {
        std::string().swap(cursor.text);
    }
    QORV_CATCH("ConfigData::ConfigData()")
}

// Nothing in here can throw: the store owns only strings and vectors.
ConfigData::~ConfigData() = default;

// --- Folders -----------------------------------------------------------------------------------

bool ConfigData::SetExecutionPath() {
    QORV_TRY
    // The files shipped beside the engine, wherever the host was started from; tests name
    // their own folder through the variable.
    const platform::ProgramFolder::Execution execution = platform::ProgramFolder::ExecutionFolder();
    m_executionFolderNote.clear();
    if (!execution.ignoredVariable.empty()) {
        m_executionFolderNote = "ConfigData: QORV_EXECUTION_FOLDER names no folder (" +
                                execution.ignoredVariable + "); it is ignored.";
        Log(__FILE__, __LINE__)(3, "%s", m_executionFolderNote.c_str());
    }
    if (execution.folder.empty()) {
        m_executionPath = PathPair();
        return false;
    }
    SetBoth(m_executionPath, WithSeparator(WideOfUtf8(execution.folder)));
    return true;
    QORV_CATCH("ConfigData::SetExecutionPath()")
}

bool ConfigData::SetProductPath() {
    QORV_TRY
    WSTRING wide;
    CSTRING narrow;
    const bool wideSet = GetParentFolderW(m_executionPath.wide.c_str(), wide);
    const bool narrowSet = GetParentFolderA(m_executionPath.narrow.c_str(), narrow);
    m_productPath.wide = wideSet ? wide : WSTRING();
    m_productPath.narrow = narrowSet ? narrow : CSTRING();
    return wideSet && narrowSet;
    QORV_CATCH("ConfigData::SetProductPath()")
}

bool ConfigData::SetDataFilesPath() {
    QORV_TRY
    // The data files are installed beside the engine, with its configuration: any program
    // that hosts the engine finds them there. The program's own folder is searched after it;
    // "DefaultDataPath" in VynConfig.xml replaces the engine's.
    const std::string &program = platform::ProgramFolder::Path();
    m_programDataPath = PathPair();
    if (!program.empty()) {
        SetBoth(m_programDataPath, WithSeparator(WideOfUtf8(program)) + L"Datafiles/");
    }
    if (m_executionPath.wide.empty()) {
        m_defaultDataPath = m_programDataPath;
        return false;
    }
    SetBoth(m_defaultDataPath, m_executionPath.wide + L"Datafiles/");
    return true;
    QORV_CATCH("ConfigData::SetDataFilesPath()")
}

bool ConfigData::SetOperatingSystemPath() {
    QORV_TRY
    // No system folder on this system: the engine's font entries carry absolute paths.
    m_operatingSystemPath = PathPair();
    return false;
    QORV_CATCH("ConfigData::SetOperatingSystemPath()")
}

bool ConfigData::SetFontsFolderPath() {
    QORV_TRY
    m_fontsFolderPath = PathPair();
    return true;
    QORV_CATCH("ConfigData::SetFontsFolderPath()")
}

bool ConfigData::SetTemporaryPath() {
    QORV_TRY
    const std::string folder = platform::TemporaryFolder();
    if (folder.empty()) {
        m_temporaryPath = PathPair();
        return false;
    }
    SetBoth(m_temporaryPath, WithSeparator(WideOfUtf8(folder)));
    return true;
    QORV_CATCH("ConfigData::SetTemporaryPath()")
}

// --- Path getters ------------------------------------------------------------------------------

#define QORV_CONFIG_PATH_GETTERS(Name, member)                                                     \
    const WCS16 *ConfigData::Get##Name##W() {                                                      \
        QORV_TRY                                                                                   \
        return member.wide.c_str();                                                                \
        QORV_CATCH("ConfigData::Get" #Name "W()")                                                  \
    }                                                                                              \
    const CHAR8 *ConfigData::Get##Name##A() {                                                      \
        QORV_TRY                                                                                   \
        return member.narrow.c_str();                                                              \
        QORV_CATCH("ConfigData::Get" #Name "A()")                                                  \
    }

QORV_CONFIG_PATH_GETTERS(ExecutionPath, m_executionPath)
QORV_CONFIG_PATH_GETTERS(ProductPath, m_productPath)
QORV_CONFIG_PATH_GETTERS(OperatingSystemPath, m_operatingSystemPath)
QORV_CONFIG_PATH_GETTERS(FontsFolderPath, m_fontsFolderPath)
QORV_CONFIG_PATH_GETTERS(TemporaryPath, m_temporaryPath)
QORV_CONFIG_PATH_GETTERS(DefaultDataFolderPath, m_defaultDataPath)
QORV_CONFIG_PATH_GETTERS(ProgramDataFolderPath, m_programDataPath)
QORV_CONFIG_PATH_GETTERS(LogOutputPath, m_logOutputPath)
QORV_CONFIG_PATH_GETTERS(UserDictionaryFilePath, m_userDictionaryFile)
QORV_CONFIG_PATH_GETTERS(OptionalConfigurationFilePath, m_optionalConfigurationFile)

#undef QORV_CONFIG_PATH_GETTERS

bool ConfigData::SetUserDictionaryFilePath(const WCS16 *path) {
    QORV_TRY
    if (path == nullptr) {
        m_userDictionaryFile = PathPair();
        return false;
    }
    return SetBoth(m_userDictionaryFile, WSTRING(path));
    QORV_CATCH("ConfigData::SetUserDictionaryFilePath(const WCS16* path)")
}

bool ConfigData::SetOptionalConfigurationFilePath(const WCS16 *path) {
    QORV_TRY
    if (path == nullptr) {
        m_optionalConfigurationFile = PathPair();
        return false;
    }
    return SetBoth(m_optionalConfigurationFile, WSTRING(path));
    QORV_CATCH("ConfigData::SetOptionalConfigurationFilePath(const WCS16* path)")
}

// --- Voice types -------------------------------------------------------------------------------

VoiceTypeInfo *ConfigData::GetVoiceTypeInfo(const WCS16 *voiceType) {
    QORV_TRY
    if (voiceType == nullptr) {
        return nullptr;
    }
    for (VoiceTypeInfo &record : m_voiceTypes) {
        if (record.voiceType == voiceType) {
            return &record;
        }
    }
    return nullptr;
    QORV_CATCH("ConfigData::GetVoiceTypeInfo(const WCS16* voiceType)")
}

void ConfigData::SetVoiceTypeAlias(const VoiceTypeInfo &info) {
    QORV_TRY
    const WSTRING twinName = VoiceTypeTwinName(info.voiceType);
    if (twinName.empty()) {
        return;
    }
    VoiceTypeInfo *twin = GetVoiceTypeInfo(twinName.c_str());
    if (twin == nullptr || twin == &info) {
        return;
    }
    *twin = info;
    twin->voiceType = twinName;
    QORV_CATCH("ConfigData::SetVoiceTypeAlias(const VoiceTypeInfo &info)")
}

WSTRING ConfigData::FromExecutionFolder(const WSTRING &path) const {
    if (path.empty() || path[0] == L'/') {
        return path;
    }
    return m_executionPath.wide + path;
}

// --- VynConfig.xml -----------------------------------------------------------------------------

namespace {

//! One setting of VynConfig.xml: where its Item stands (directly in the root when `group` is
//! null, else in that Group), its name and type words, and how its value is taken. `apply`
//! returns whether the value counted as taken.
struct SettingKey {
    const WCS16 *group;
    const WCS16 *name;
    const WCS16 *type;
    bool (*apply)(XMLParser &xml, ConfigData &store);
};

//! The message row of each cause the XML library gives for a file that is not well-formed.
unsigned int CauseRow(XmlFaultCause cause) {
    static const struct {
        XmlFaultCause cause;
        unsigned int row;
    } rows[] = {
        {XmlFaultCause::Empty, 6},      {XmlFaultCause::Unclosed, 7},
        {XmlFaultCause::EndTag, 8},     {XmlFaultCause::Tag, 9},
        {XmlFaultCause::Attribute, 10}, {XmlFaultCause::Character, 11},
        {XmlFaultCause::AfterRoot, 12},
    };
    for (const auto &entry : rows) {
        if (entry.cause == cause) {
            return entry.row;
        }
    }
    return 13;
}

//! The line that tells why a configuration file is not well-formed, in the store's language
//! (Shift-JIS for Japanese): the file, the line where the library gave one, the cause in words
//! and the library's own words after it.
CSTRING MalformedLine(const WSTRING &path, const XmlFault &fault, bool japanese) {
    CSTRING file;
    ConvertWideToMultiByte(path, file, CODE_KIND_ANSI);
    WSTRING wideText;
    ConvertMultiByteToWide(fault.text, wideText, CODE_KIND_UTF8);
    CSTRING library;
    ConvertWideToMultiByte(wideText, library, CODE_KIND_ANSI);
    const CHAR8 *cause = MessageTable::Text(E_VYN_CLASS_XMLPARSER, CauseRow(fault.cause), japanese);
    const auto print = [](const CHAR8 *format, auto... values) {
        const int size = std::snprintf(nullptr, 0, format, values...);
        std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
        std::snprintf(&text[0], text.size(), format, values...);
        text.resize(text.size() - 1);
        return text;
    };
    // 22.5 for a fault the library gave no line for.
    return fault.line > 0 ? print(MessageTable::Text(E_VYN_CLASS_XMLPARSER, 4, japanese),
                                  file.c_str(), fault.line, cause, library.c_str())
                          : print(MessageTable::Text(E_VYN_CLASS_XMLPARSER, 5, japanese),
                                  file.c_str(), cause, library.c_str());
}

//! Parses one of the configuration files. A document the reader refuses throws with the
//! reader's line (the file, its line and why), and one that is not well-formed with the file,
//! the line and the cause in `japanese` or English, so that whoever makes the store is told.
bool ParseConfigurationFile(XMLParser &xml, const WSTRING &path, bool japanese) {
    try {
        return xml.Parse(path.c_str());
    } catch (...) {
        const std::string refusal = xml.Refusal();
        if (!refusal.empty()) {
            throw QorvException(__FILE__, __LINE__, refusal.c_str());
        }
        const XmlFault fault = xml.Malformed();
        if (!fault.Found()) {
            throw;
        }
        throw QorvException(__FILE__, __LINE__, MalformedLine(path, fault, japanese).c_str());
    }
}

//! A bool setting: true exactly for the text "true".
bool Flag(XMLParser &xml, bool &setting) {
    setting = xml.IsEqualTagValue(L"true");
    return true;
}

//! An integer setting from 0 to `maximum`; any other value gives `outside`.
bool Clamped(XMLParser &xml, int maximum, int outside, uCHAR8 &setting) {
    const int v = xml.GetTagValueInteger();
    setting = static_cast<uCHAR8>(v >= 0 && v <= maximum ? v : outside);
    return true;
}

} // namespace

bool ConfigData::SetConfigData(XMLParser *xml) {
    QORV_TRY
    m_configurationFileStatus = 0;
    if (xml == nullptr) {
        return false;
    }
    const WSTRING path = m_executionPath.wide + L"VynConfig.xml";
    if (!IsFileReadableW(path.c_str())) {
        m_configurationFileStatus = 1;
        return false;
    }
    xml->SetBounds(kFileBounds);
    if (!ParseConfigurationFile(*xml, path, m_language != E_LANGUAGE_ENGLISH)) {
        return false;
    }
    m_configurationFileStatus = 2;
    if (!xml->IsXMLFileReadable()) {
        return false;
    }

    // The settings in document order; each occurrence overwrites the one before.
    static const SettingKey keys[] = {
        {nullptr, L"DriverType", L"int",
         [](XMLParser &x, ConfigData &c) {
             // A text that reads as 0 without being "0" counts as -1, out of range.
             int v = x.GetTagValueInteger();
             if (v == 0 && !x.IsEqualTagValue(L"0")) {
                 v = -1;
             }
             c.m_driverType = v >= 0 && v <= 5 ? v : 4;
             return true;
         }},
        {nullptr, L"DefaultDataPath", L"path",
         [](XMLParser &x, ConfigData &c) {
             SetBoth(c.m_defaultDataPath, WithSeparator(x.GetTagValue()));
             return true;
         }},
        {nullptr, L"Language", L"char",
         [](XMLParser &x, ConfigData &c) {
             if (x.IsEqualTagValue(L"Japanese")) {
                 c.m_language = E_LANGUAGE_JAPANESE;
             } else if (x.IsEqualTagValue(L"English")) {
                 c.m_language = E_LANGUAGE_ENGLISH;
             } else {
                 return false;
             }
             return true;
         }},
        {nullptr, L"ReadOnlyMode", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_readOnlyMode); }},
        {nullptr, L"VSync", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_vsync); }},
        {L"Log", L"LogOutputPath", L"path",
         [](XMLParser &x, ConfigData &c) {
             const WSTRING value = x.GetTagValue();
             c.m_logOutputPathPrivate = value == L"USER_TEMP";
             SetBoth(c.m_logOutputPath,
                     value == L"USER_TEMP" ? UserTemporaryFolder() : WithSeparator(value));
             return true;
         }},
        {L"Log", L"LogSizeLimit", L"int",
         [](XMLParser &x, ConfigData &c) {
             const int v = x.GetTagValueInteger();
             c.m_logSizeLimit = v >= 1 && v <= 4096 ? v : 16;
             return true;
         }},
        {L"Log", L"LogLevel", L"int",
         [](XMLParser &x, ConfigData &c) {
             c.m_logLevel = x.GetTagValueInteger();
             return true;
         }},
        {L"FPS", L"FPSDisplay", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_fpsDisplay); }},
        {L"FPS", L"FPSColorRed", L"int",
         [](XMLParser &x, ConfigData &c) { return Clamped(x, 255, 255, c.m_fpsColorRed); }},
        {L"FPS", L"FPSColorGreen", L"int",
         [](XMLParser &x, ConfigData &c) { return Clamped(x, 255, 255, c.m_fpsColorGreen); }},
        {L"FPS", L"FPSColorBlue", L"int",
         [](XMLParser &x, ConfigData &c) { return Clamped(x, 255, 255, c.m_fpsColorBlue); }},
        {L"WaterMark", L"WaterMarkAdjustmentX", L"int",
         [](XMLParser &x, ConfigData &c) { return Clamped(x, 100, 0, c.m_waterMarkAdjustmentX); }},
        {L"WaterMark", L"WaterMarkAdjustmentY", L"int",
         [](XMLParser &x, ConfigData &c) { return Clamped(x, 100, 0, c.m_waterMarkAdjustmentY); }},
        {L"BOM", L"FileNameToAsciiMakeBOM", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_fileNameToAsciiMakeBOM); }},
        {L"Lighting", L"CharacterLighting", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_characterLighting); }},
        {L"Lighting", L"SetLighting", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_setLighting); }},
        {L"Lighting", L"PropLighting", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_propLighting); }},
        {L"Lighting", L"LightIsAdjusted", L"bool",
         [](XMLParser &x, ConfigData &c) { return Flag(x, c.m_lightIsAdjusted); }},
        {L"OpenJTalk", L"Command", L"path",
         [](XMLParser &x, ConfigData &c) {
             c.m_openJTalkCommand = x.GetTagValue();
             return true;
         }},
        {L"OpenJTalk", L"Dictionary", L"path",
         [](XMLParser &x, ConfigData &c) {
             c.m_openJTalkDictionary = x.GetTagValue();
             return true;
         }},
        {L"OpenJTalk", L"VoiceFile", L"path",
         [](XMLParser &x, ConfigData &c) {
             c.m_openJTalkVoiceFile = x.GetTagValue();
             return true;
         }},
    };

    bool taken = false;
    std::size_t voiceGroups = 0;
    while (xml->Read()) {
        if (xml->GetNodeType() != XMLParser::NODE_ELEMENT) {
            continue;
        }
        // A voice group: an element of the "Voice" group at the root.
        if (xml->GetNodeLevel() == 3 && xml->IsEqualTagName(kGroup, 0) &&
            xml->IsEqualTagAttributes(kGroup, 1, kName, L"Voice") &&
            xml->IsEqualTagAttributes(kRoot, 2) && ++voiceGroups > kVoiceGroupLimit) {
            CSTRING shown;
            ConvertWideToMultiByte(path, shown, CODE_KIND_ANSI);
            Log(__FILE__, __LINE__)(3,
                                    "ConfigData: %s holds more than %u voice groups; the file is "
                                    "not read past the first %u.",
                                    shown.c_str(), static_cast<unsigned>(kVoiceGroupLimit),
                                    static_cast<unsigned>(kVoiceGroupLimit));
            break;
        }
        for (const SettingKey &key : keys) {
            if (!xml->IsEqualTagAttributes(kItem, 0, kName, key.name, kType, key.type)) {
                continue;
            }
            const bool placed = key.group == nullptr
                                    ? xml->IsEqualTagAttributes(kRoot, 1)
                                    : xml->IsEqualTagAttributes(kGroup, 1, kName, key.group) &&
                                          xml->IsEqualTagAttributes(kRoot, 2);
            if (placed && xml->GetTagValue() != nullptr && key.apply(*xml, *this)) {
                taken = true;
            }
        }
        // Elements of a voice-type group inside the "Voice" group.
        if (xml->GetNodeLevel() != 4 || !xml->IsEqualTagAttributes(kRoot, 3) ||
            !xml->IsEqualTagAttributes(kGroup, 2, kName, L"Voice")) {
            continue;
        }
        for (VoiceTypeInfo &record : m_voiceTypes) {
            if (xml->IsEqualTagAttributes(kGroup, 1, kName, record.voiceType.c_str())) {
                TakeVoiceItem(record, taken);
                break;
            }
        }
    }
    m_configurationFileStatus = taken ? 4 : 3;
    return taken;
    QORV_CATCH("ConfigData::SetConfigData(XMLParser* xml)")
}

void ConfigData::LogRefusedNumber(const WCS16 *file, const WCS16 *item, const WCS16 *value) {
    Refusal refusal;
    refusal.file = file;
    refusal.item = item;
    refusal.value = value != nullptr ? value : L"";
    refusal.line = LineOfItem(refusal.file, refusal.item, refusal.value);
    m_refusals.push_back(refusal);
    LogRefusal(refusal);
}

void ConfigData::LogRefusal(const Refusal &refusal) const {
    CSTRING path, itemName, valueText;
    ConvertWideToMultiByte(m_executionPath.wide + refusal.file, path, CODE_KIND_ANSI);
    ConvertWideToMultiByte(refusal.item, itemName, CODE_KIND_ANSI);
    ConvertWideToMultiByte(refusal.value, valueText, CODE_KIND_ANSI);
    if (refusal.line == 0) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_XMLPARSER, 2),
                                Log::GetMessageString(E_VYN_CLASS_XMLPARSER, 2), path.c_str(),
                                itemName.c_str(), valueText.c_str());
        return;
    }
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_XMLPARSER, 3),
                            Log::GetMessageString(E_VYN_CLASS_XMLPARSER, 3), path.c_str(),
                            refusal.line, itemName.c_str(), valueText.c_str());
}

void ConfigData::LogRefusals() const {
    for (const Refusal &refusal : m_refusals) {
        LogRefusal(refusal);
    }
}

unsigned long ConfigData::LineOfItem(const WSTRING &file, const WSTRING &item,
                                     const WSTRING &value) {
    RefusalCursor *cursor = nullptr;
    for (RefusalCursor &entry : m_refusalCursors) {
        cursor = entry.file == file ? &entry : cursor;
    }
    if (cursor == nullptr) {
        m_refusalCursors.emplace_back();
        cursor = &m_refusalCursors.back();
        cursor->file = file;
    }
    if (cursor->text.empty()) {
        // Through the one open: a regular file only, never waited for.
        std::ifstream in;
        platform::OpenReadStream(in, Utf8OfWide((m_executionPath.wide + file).c_str()),
                                 std::ios::binary);
        cursor->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string &text = cursor->text;
    const std::string name = Utf8OfWide(item.c_str());
    const std::string written = Utf8OfWide(value.c_str());
    for (std::size_t at = text.find(name, cursor->position);
         at != std::string::npos && !name.empty(); at = text.find(name, at + 1)) {
        // The value is sought on the item's own line only.
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::size_t from = std::min(at + name.size(), lineEnd);
        const std::size_t found = std::string_view(text).substr(from, lineEnd - from).find(written);
        if (found != std::string_view::npos) {
            cursor->position = from + found + written.size();
            cursor->lineFeeds += static_cast<unsigned long>(
                std::count(text.begin() + static_cast<long>(cursor->countedTo),
                           text.begin() + static_cast<long>(at), '\n'));
            cursor->countedTo = at;
            return 1 + cursor->lineFeeds;
        }
    }
    return 0;
}

void ConfigData::TakeVoiceItem(VoiceTypeInfo &record, bool &taken) {
    XMLParser &xml = *m_xml;
    struct TextKey {
        const WCS16 *name;
        WSTRING VoiceTypeInfo::*field;
        bool VoiceTypeInfo::*given;
    };
    struct NumberKey {
        const WCS16 *name;
        FLOAT32 VoiceTypeInfo::*field;
        bool VoiceTypeInfo::*given;
        bool required;    // a refused value stands for `fallback`, the type stays usable
        FLOAT32 fallback; // the speech's own default
    };
    static const TextKey texts[] = {
        {L"engineName", &VoiceTypeInfo::engineName, &VoiceTypeInfo::hasEngineName},
        {L"voiceName", &VoiceTypeInfo::voiceName, &VoiceTypeInfo::hasVoiceName},
    };
    static const NumberKey numbers[] = {
        {L"adjustLevel", &VoiceTypeInfo::adjustLevel, &VoiceTypeInfo::hasAdjustLevel, true,
         VoiceTypeInfo::kDefaultAdjustLevel},
        {L"adjustLpf", &VoiceTypeInfo::adjustLpf, &VoiceTypeInfo::hasAdjustLpf, true,
         VoiceTypeInfo::kDefaultAdjustLpf},
        {L"speed", &VoiceTypeInfo::speed, &VoiceTypeInfo::hasSpeed, false, 0.0f},
        {L"alpha", &VoiceTypeInfo::alpha, &VoiceTypeInfo::hasAlpha, false, 0.0f},
        {L"pitch", &VoiceTypeInfo::pitch, &VoiceTypeInfo::hasPitch, false, 0.0f},
        {L"intonation", &VoiceTypeInfo::intonation, &VoiceTypeInfo::hasIntonation, false, 0.0f},
        {L"volume", &VoiceTypeInfo::volume, &VoiceTypeInfo::hasVolume, false, 0.0f},
        {L"stretch", &VoiceTypeInfo::stretch, &VoiceTypeInfo::hasStretch, false, 0.0f},
        {L"halfTone", &VoiceTypeInfo::halfTone, &VoiceTypeInfo::hasHalfTone, false, 0.0f},
        {L"allPass", &VoiceTypeInfo::allPass, &VoiceTypeInfo::hasAllPass, false, 0.0f},
    };
    for (const TextKey &key : texts) {
        if (xml.IsEqualTagAttributes(kItem, 0, kName, key.name, kType, L"char")) {
            if (const WCS16 *value = xml.GetTagValue()) {
                record.*key.field = value;
                record.*key.given = true;
                taken = true;
            }
        }
    }
    for (const NumberKey &key : numbers) {
        if (xml.IsEqualTagAttributes(kItem, 0, kName, key.name, kType, L"float")) {
            if (xml.GetTagValue() != nullptr) {
                // A value no float holds is refused with its item: an optional setting stays
                // unset, a required one takes its default.
                if (!ToFiniteFloat(xml.GetTagValueNumeric(), record.*key.field)) {
                    LogRefusedNumber(L"VynConfig.xml", key.name, xml.GetTagValue());
                    if (!key.required)
                        continue;
                    record.*key.field = key.fallback;
                }
                record.*key.given = true;
                taken = true;
            }
        }
    }
    if (record.hasEngineName && record.hasVoiceName && record.hasAdjustLevel &&
        record.hasAdjustLpf) {
        record.valid = true;
        taken = true;
        SetVoiceTypeAlias(record);
    }
}

// --- Fonts.xml ---------------------------------------------------------------------------------

bool ConfigData::SetFontDetailData(XMLParser *xml) {
    QORV_TRY
    if (xml == nullptr) {
        return false;
    }
    const WSTRING path = m_executionPath.wide + L"Fonts.xml";
    xml->SetBounds(kFileBounds);
    if (!IsFileReadableW(path.c_str()) ||
        !ParseConfigurationFile(*xml, path, m_language != E_LANGUAGE_ENGLISH) ||
        !xml->IsXMLFileReadable()) {
        return false;
    }
    bool added = false;
    // Every entry asks the system's font list; entries that name the same file ask once, and
    // so do those that name the same file and family when the file is not installed.
    std::map<std::pair<std::string, std::string>, std::pair<bool, platform::ResolvedFont>> resolved;
    const auto resolve = [&resolved](const std::string &file, const std::string &family) {
        auto known = resolved.find({file, family});
        if (known == resolved.end()) {
            platform::ResolvedFont found;
            const bool ok = platform::FontResolver::Resolve(file, family, found);
            known = resolved.emplace(std::make_pair(file, family), std::make_pair(ok, found)).first;
        }
        return known->second;
    };
    std::size_t entries = 0;
    while (xml->Read()) {
        if (xml->GetNodeType() != XMLParser::NODE_ELEMENT || !xml->IsEqualTagName(L"FontInfo", 0)) {
            continue;
        }
        if (++entries > kFontEntryLimit) {
            CSTRING shown;
            ConvertWideToMultiByte(path, shown, CODE_KIND_ANSI);
            Log(__FILE__, __LINE__)(3,
                                    "ConfigData: %s holds more than %u font entries; the entries "
                                    "after the first %u are not read.",
                                    shown.c_str(), static_cast<unsigned>(kFontEntryLimit),
                                    static_cast<unsigned>(kFontEntryLimit));
            break;
        }
        if (!xml->IsEqualAttributeValue(L"Useful", L"YES") ||
            !xml->IsExistAttributeValue(L"File")) {
            continue;
        }
        FontDetailData entry;
        const WCS16 *name = xml->GetAttributeValue(L"Name");
        entry.name = name != nullptr ? name : L"";
        // The file is looked for first, whatever the family: an installed file answers alone.
        const std::string fileName = Utf8OfWide(xml->GetAttributeValue(L"File"));
        std::pair<bool, platform::ResolvedFont> found = resolve(fileName, std::string());
        if (!found.first) {
            found = resolve(fileName, Utf8OfWide(entry.name.c_str()));
        }
        if (!found.first) {
            continue;
        }
        const platform::ResolvedFont &font = found.second;
        entry.file = font.path;
        const CSTRING file = m_fontsFolderPath.narrow + entry.file;
        if (!IsFileReadableA(file.c_str()) || !xml->IsExistAttributeValue(L"Page") ||
            !xml->IsExistAttributeValue(L"ID")) {
            continue;
        }
        // A number no float holds refuses the entry; one past an int is held to its range.
        const WCS16 *refused = nullptr;
        for (const WCS16 *attribute : {L"Page", L"ID"}) {
            if (refused == nullptr && !IsFiniteFloat(xml->GetAttributeValueNumeric(attribute)))
                refused = attribute;
        }
        if (refused != nullptr) {
            LogRefusedNumber(L"Fonts.xml", refused, xml->GetAttributeValue(refused));
            continue;
        }
        entry.page = SaturatedInt32(xml->GetAttributeValueNumeric(L"Page"));
        entry.ID = SaturatedInt32(xml->GetAttributeValueNumeric(L"ID"));
        if (font.substitute) {
            entry.page = font.faceIndex;
        }
        entry.valid = true;
        m_fontDetails.push_back(entry);
        added = true;
    }
    return added;
    QORV_CATCH("ConfigData::SetFontDetailData(XMLParser* xml)")
}

} // namespace qorv
