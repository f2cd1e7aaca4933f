#pragma once
// The engine's one configuration object, a process-wide singleton: built-in defaults, the
// folders the engine derives at start, the settings of "VynConfig.xml" and the font list of
// "Fonts.xml" (both read once from the execution folder), the voice types, and the rendering
// objects the player hands in.
//
// GetInstance and DeleteInstance may be called on any thread (the first call builds the store
// under a lock); the store is deleted only once every worker that may use it has ended (the
// player ends its reads ahead first). After it is built the settings are only read (apart from
// the counters and the two voice file paths).
#include <vector>

#include "foundation/Log.h"
#include "foundation/QorvTypes.h"
#include "foundation/VoiceType.h"
#include "foundation/xml/XmlBounds.h"

namespace irr {
class IrrlichtDevice;
namespace scene {
class ISceneManager;
}
namespace video {
class IVideoDriver;
}
namespace gui {
class IGUIEnvironment;
}
} // namespace irr

namespace qorv {

class XMLParser;

//! One entry of the font list.
struct FontDetailData {
    bool valid = false; //!< true for every entry in the list
    int ID = 0;
    WSTRING name; //!< the font's name, looked up exactly
    //! Narrow path (UTF-8) of the font file: the absolute path of the installed file the entry
    //! resolved to (the fonts folder is empty here, so "fonts folder + file" is that path).
    CSTRING file;
    int page = 0; //!< face index (a substitute file's own face)
};

class ConfigData {
public:
    //! Font entries of "Fonts.xml" read at most; no real list comes near it, and each entry
    //! asks the system's font list.
    static constexpr std::size_t kFontEntryLimit = 10000;
    //! Voice groups of "VynConfig.xml" read at most; a real file has one for each of the
    //! predefined voice types at most.
    static constexpr std::size_t kVoiceGroupLimit = 10000;
    //! What "VynConfig.xml" and "Fonts.xml" may hold: settings, names and paths, a few levels
    //! deep. A file beyond it stops the store with the XML reader's line.
    static constexpr XmlBounds kFileBounds = {64, 64u << 10, 16u << 20};
    //! The Open JTalk voice file when the configuration names none: the one the engine ships,
    //! beside the programs (a relative path counts from the execution folder).
    static constexpr const wchar_t *kDefaultVoiceFile = L"voice/default.htsvoice";

    //! The store, built (defaults, folders, voice types, then the two files) on the first call.
    //! Throws QorvException when a configuration file is malformed; the store then stays
    //! unbuilt.
    static ConfigData *GetInstance();
    //! Destroys the store; the next GetInstance builds and reads everything again.
    static void DeleteInstance();

    virtual ~ConfigData();
    ConfigData(const ConfigData &) = delete;
    ConfigData &operator=(const ConfigData &) = delete;

    // Settings.
    int GetDriverType() const { return m_driverType; }
    int GetLogLevel() const { return m_logLevel; }
    //! The most megabytes (MiB) one play writes into the log (LogSizeLimit, default 16).
    int GetLogSizeLimit() const { return m_logSizeLimit; }
    //! True when the log folder is the user's own folder that USER_TEMP names, which must be
    //! made private and checked before use.
    bool GetLogOutputPathPrivate() const { return m_logOutputPathPrivate; }
    E_LANGUAGE_SETTING GetLanguage() const { return m_language; }
    bool GetReadOnlyMode() const { return m_readOnlyMode; }
    //! Whether the rendering device waits for the vertical retrace (VSync, default true).
    bool GetVSync() const { return m_vsync; }
    bool GetFileNameToAsciiMakeBOM() const { return m_fileNameToAsciiMakeBOM; }
    uCHAR8 GetWaterMarkAdjustmentX() const { return m_waterMarkAdjustmentX; }
    uCHAR8 GetWaterMarkAdjustmentY() const { return m_waterMarkAdjustmentY; }
    bool GetFPSDisplay() const { return m_fpsDisplay; }
    uCHAR8 GetFPSColorRed() const { return m_fpsColorRed; }
    uCHAR8 GetFPSColorGreen() const { return m_fpsColorGreen; }
    uCHAR8 GetFPSColorBlue() const { return m_fpsColorBlue; }
    bool GetCharacterLighting() const { return m_characterLighting; }
    bool GetSetLighting() const { return m_setLighting; }
    bool GetPropLighting() const { return m_propLighting; }
    bool GetLightIsAdjusted() const { return m_lightIsAdjusted; }

    // Counters.
    int GetExtractCount() const { return m_extractCount; }
    void IncrementExtractCount() { ++m_extractCount; }
    int GetPlayCount() const { return m_playCount; }
    void IncrementPlayCount() { ++m_playCount; }
    //! Outcome of reading "VynConfig.xml": 0 not read or not parsable, 1 missing or unreadable,
    //! 2 parsed but no usable document, 3 nothing taken, 4 at least one setting taken.
    int GetConfigurationFileStatus() const { return m_configurationFileStatus; }

    // Rendering objects handed in by the player (not owned).
    void SetIrrlichtDevice(irr::IrrlichtDevice *device) { m_device = device; }
    void SetSceneManager(irr::scene::ISceneManager *manager) { m_sceneManager = manager; }
    void SetVideoDriver(irr::video::IVideoDriver *driver) { m_videoDriver = driver; }
    void SetGUIEnvironment(irr::gui::IGUIEnvironment *environment) {
        m_guiEnvironment = environment;
    }
    irr::IrrlichtDevice *GetIrrlichtDevice() const { return m_device; }
    irr::scene::ISceneManager *GetSceneManager() const { return m_sceneManager; }
    irr::video::IVideoDriver *GetVideoDriver() const { return m_videoDriver; }
    irr::gui::IGUIEnvironment *GetGUIEnvironment() const { return m_guiEnvironment; }

    //! A copy of the font list, in file order.
    std::vector<FontDetailData> GetFontDetailData() const { return m_fontDetails; }

    // Folders and files: wide and narrow (the UTF-8 name) forms; never null, empty when unset.
    // Folders end in "/" (or the "\" they were given with) when not empty.
    //! The execution folder at construction: the folder that QORV_EXECUTION_FOLDER names when
    //! it is an existing folder, else the folder of the file holding the engine's code.
    const WCS16 *GetExecutionPathW();
    const CHAR8 *GetExecutionPathA();
    //! The parent of the execution folder; empty at "/".
    const WCS16 *GetProductPathW();
    const CHAR8 *GetProductPathA();
    //! Empty on this system.
    const WCS16 *GetOperatingSystemPathW();
    const CHAR8 *GetOperatingSystemPathA();
    //! Empty on this system: font entries hold absolute paths.
    const WCS16 *GetFontsFolderPathW();
    const CHAR8 *GetFontsFolderPathA();
    //! The process's private temporary folder.
    const WCS16 *GetTemporaryPathW();
    const CHAR8 *GetTemporaryPathA();
    //! Execution folder + "Datafiles/" (the program's when there is no execution folder),
    //! unless "DefaultDataPath" is configured.
    const WCS16 *GetDefaultDataFolderPathW();
    const CHAR8 *GetDefaultDataFolderPathA();
    //! Program folder + "Datafiles/", searched after the default data folder; empty when the
    //! program's folder is unknown.
    const WCS16 *GetProgramDataFolderPathW();
    const CHAR8 *GetProgramDataFolderPathA();
    //! The configured log folder; empty when none.
    const WCS16 *GetLogOutputPathW();
    const CHAR8 *GetLogOutputPathA();
    const WCS16 *GetUserDictionaryFilePathW();
    const CHAR8 *GetUserDictionaryFilePathA();
    const WCS16 *GetOptionalConfigurationFilePathW();
    const CHAR8 *GetOptionalConfigurationFilePathA();

    //! Open JTalk (Group "OpenJTalk"): the command, the dictionary folder and the voice file
    //! (.htsvoice). A relative setting is taken from the execution folder, never the current one.
    WSTRING GetOpenJTalkCommandW() const { return FromExecutionFolder(m_openJTalkCommand); }
    WSTRING GetOpenJTalkDictionaryW() const { return FromExecutionFolder(m_openJTalkDictionary); }
    WSTRING GetOpenJTalkVoiceFileW() const { return FromExecutionFolder(m_openJTalkVoiceFile); }

    //! Stores the path in both forms; null clears both and returns false. True when the narrow
    //! conversion succeeded.
    bool SetUserDictionaryFilePath(const WCS16 *path);
    bool SetOptionalConfigurationFilePath(const WCS16 *path);

    //! The record of a predefined voice type (inside the store, valid or not); null for null and
    //! for any other name (names match exactly, case included).
    VoiceTypeInfo *GetVoiceTypeInfo(const WCS16 *voiceType);
    //! Copies a configured "_ja" or "_en" record onto its twin ("_j", "_e") under the twin's
    //! own name; other names change nothing.
    void SetVoiceTypeAlias(const VoiceTypeInfo &info);

    //! Reads "VynConfig.xml" from the execution folder; true when at least one setting was
    //! taken. Past kVoiceGroupLimit voice groups it says so once and reads no further. A
    //! malformed file throws.
    bool SetConfigData(XMLParser *xml);
    //! Reads "Fonts.xml" from the execution folder; true when at least one entry was added.
    //! Entries past kFontEntryLimit are told once and not read. A
    //! malformed file throws.
    bool SetFontDetailData(XMLParser *xml);

    // Derivation of the folders (called by the constructor).
    bool SetExecutionPath();
    //! The warning about a QORV_EXECUTION_FOLDER that names no folder, for a log that starts
    //! after the store (UTF-8 as given); empty when there was none.
    const CSTRING &GetExecutionFolderNote() const { return m_executionFolderNote; }
    //! Logs again each item the files' reading refused, for a log that starts after the store.
    void LogRefusals() const;
    //! Why the configuration could not be read for want of the XML module (its loader's reason),
    //! for a log that starts after the store; empty when the module is there.
    const CSTRING &GetMissingReader() const { return m_missingReader; }
    bool SetProductPath();
    bool SetDataFilesPath();
    bool SetOperatingSystemPath();
    bool SetFontsFolderPath();
    bool SetTemporaryPath();

private:
    //! A folder or file kept in both forms.
    struct PathPair {
        WSTRING wide;
        CSTRING narrow;
    };

    ConfigData();
    WSTRING FromExecutionFolder(const WSTRING &path) const;
    void TakeVoiceItem(VoiceTypeInfo &record, bool &taken);
    //! One item of a file that the reading refused: the file (in the execution folder), its
    //! line (0 when it cannot be found), the item and its value as written.
    struct Refusal {
        WSTRING file;
        unsigned long line = 0;
        WSTRING item;
        WSTRING value;
    };
    //! The refusal of an item of `file` (in the execution folder) whose number no float holds:
    //! kept for LogRefusals and logged.
    void LogRefusedNumber(const WCS16 *file, const WCS16 *item, const WCS16 *value);
    //! The log line of one refusal.
    void LogRefusal(const Refusal &refusal) const;
    //! The line of `file` where `item` is followed on its line by `value`, searched from where
    //! the last refusal of that file was found; 0 when there is none.
    unsigned long LineOfItem(const WSTRING &file, const WSTRING &item, const WSTRING &value);

    static ConfigData *s_instance;

    int m_playCount = 0;
    int m_extractCount = 0;
    int m_configurationFileStatus = 0;
    XMLParser *m_xml = nullptr; // during construction only
    int m_driverType = 4;
    PathPair m_executionPath;
    CSTRING m_executionFolderNote;
    std::vector<Refusal> m_refusals;
    //! The search for the refused items of one file: each search starts where the last one
    //! ended, and lines are counted from there, so that many refusals read the file once.
    struct RefusalCursor {
        WSTRING file;
        std::string text;            //!< the file's bytes, during construction only
        std::size_t position = 0;    //!< where the search for the next refused item starts
        std::size_t countedTo = 0;   //!< line feeds before this offset ...
        unsigned long lineFeeds = 0; //!< ... are this many
    };
    std::vector<RefusalCursor> m_refusalCursors;
    CSTRING m_missingReader;
    PathPair m_productPath;
    PathPair m_operatingSystemPath;
    PathPair m_fontsFolderPath;
    PathPair m_temporaryPath;
    PathPair m_defaultDataPath;
    PathPair m_programDataPath;
    PathPair m_logOutputPath;
    PathPair m_userDictionaryFile;
    PathPair m_optionalConfigurationFile;
    int m_logLevel = 0;
    int m_logSizeLimit = 16;
    bool m_logOutputPathPrivate = false;
    bool m_characterLighting = true;
    bool m_setLighting = true;
    bool m_propLighting = true;
    bool m_lightIsAdjusted = true;
    bool m_fpsDisplay = false;
    uCHAR8 m_fpsColorRed = 255;
    uCHAR8 m_fpsColorGreen = 255;
    uCHAR8 m_fpsColorBlue = 255;
    uCHAR8 m_waterMarkAdjustmentX = 0;
    uCHAR8 m_waterMarkAdjustmentY = 0;
    bool m_fileNameToAsciiMakeBOM = true;
    bool m_readOnlyMode = false;
    bool m_vsync = true;
    E_LANGUAGE_SETTING m_language = E_LANGUAGE_JAPANESE;
    irr::IrrlichtDevice *m_device = nullptr;
    irr::scene::ISceneManager *m_sceneManager = nullptr;
    irr::video::IVideoDriver *m_videoDriver = nullptr;
    irr::gui::IGUIEnvironment *m_guiEnvironment = nullptr;
    std::vector<VoiceTypeInfo> m_voiceTypes;
    std::vector<FontDetailData> m_fontDetails;
    WSTRING m_openJTalkCommand = L"/usr/bin/open_jtalk";
    WSTRING m_openJTalkDictionary = L"/var/lib/mecab/dic/open-jtalk/naist-jdic";
    WSTRING m_openJTalkVoiceFile = kDefaultVoiceFile;
};

} // namespace qorv
