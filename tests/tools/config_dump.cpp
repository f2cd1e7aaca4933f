// config_dump: builds the configuration store (reading VynConfig.xml and Fonts.xml in the
// execution folder: beside the program, or where QORV_EXECUTION_FOLDER points) and prints every
// setting, folder, voice type and font entry, one per line.
// A store that cannot be built prints the engine exception on stderr and exits with 1.
#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>

#include "foundation/ConfigData.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "foundation/VoiceType.h"

namespace {

// Turns wide text into UTF-8 bytes for printf's %s. The string comes back by value, so a c_str()
// taken from it inside a printf argument lives until that call has returned; a pointer kept beyond
// the statement would dangle.
std::string Utf8(const std::wstring &text) {
    std::string utf8;
    qorv::ConvertWideToMultiByte(text, utf8, qorv::CODE_KIND_UTF8);
    return utf8;
}

const char *Bool(bool value) {
    return value ? "true" : "false";
}

// Prints both forms of one path under the same name, for example "LogOutputPathW:" and then
// "LogOutputPathA:". The narrow bytes go out as the store holds them, without conversion, and a
// null narrow pointer prints as empty. The wide pointer must not be null, because a std::wstring
// is built from it.
void PrintPath(const char *name, const wchar_t *wide, const char *narrow) {
    std::printf("%sW: %s\n", name, Utf8(wide).c_str());
    std::printf("%sA: %s\n", name, narrow != nullptr ? narrow : "");
}

void PrintVoiceType(std::size_t index, const qorv::VoiceTypeInfo &v) {
    // The flags follow the order in which the values are printed below, so each digit of "given"
    // can be matched to its value by position. A type that gives only engineName and speed reads
    // given=1000100000. Keep both orders in step when a field is added.
    const bool given[] = {v.hasEngineName, v.hasVoiceName, v.hasAdjustLevel, v.hasAdjustLpf,
                          v.hasSpeed,      v.hasAlpha,     v.hasPitch,       v.hasIntonation,
                          v.hasVolume,     v.hasStretch};
    std::string flags;
    for (bool g : given) {
        flags += g ? '1' : '0';
    }
    // No line end here: the optional values may still follow, and the last printf of the function
    // closes the line.
    std::printf("VoiceType %zu %s: valid=%s engineName=\"%s\" voiceName=\"%s\" adjustLevel=%g "
                "adjustLpf=%g speed=%g alpha=%g pitch=%g intonation=%g volume=%g stretch=%g "
                "given=%s",
                index, Utf8(v.voiceType).c_str(), Bool(v.valid), Utf8(v.engineName).c_str(),
                Utf8(v.voiceName).c_str(), v.adjustLevel, v.adjustLpf, v.speed, v.alpha, v.pitch,
                v.intonation, v.volume, v.stretch, flags.c_str());
    // The Japanese engine's voice controls, only where a type gives them.
    if (v.hasHalfTone) {
        std::printf(" halfTone=%g", v.halfTone);
    }
    if (v.hasAllPass) {
        std::printf(" allPass=%g", v.allPass);
    }
    std::printf("\n");
}

void Dump(qorv::ConfigData &c) {
    std::printf("DriverType: %d\n", c.GetDriverType());
    std::printf("LogLevel: %d\n", c.GetLogLevel());
    // The cast gives %d the int it expects, whatever type the enumeration is passed as.
    std::printf("Language: %d\n", static_cast<int>(c.GetLanguage()));
    std::printf("ReadOnlyMode: %s\n", Bool(c.GetReadOnlyMode()));
    std::printf("FileNameToAsciiMakeBOM: %s\n", Bool(c.GetFileNameToAsciiMakeBOM()));
    std::printf("FPSDisplay: %s\n", Bool(c.GetFPSDisplay()));
    std::printf("FPSColor: %d %d %d\n", c.GetFPSColorRed(), c.GetFPSColorGreen(),
                c.GetFPSColorBlue());
    std::printf("WaterMarkAdjustment: %d %d\n", c.GetWaterMarkAdjustmentX(),
                c.GetWaterMarkAdjustmentY());
    std::printf("CharacterLighting: %s\n", Bool(c.GetCharacterLighting()));
    std::printf("SetLighting: %s\n", Bool(c.GetSetLighting()));
    std::printf("PropLighting: %s\n", Bool(c.GetPropLighting()));
    std::printf("LightIsAdjusted: %s\n", Bool(c.GetLightIsAdjusted()));
    std::printf("ExtractCount: %d\n", c.GetExtractCount());
    std::printf("PlayCount: %d\n", c.GetPlayCount());
    std::printf("ConfigurationFileStatus: %d\n", c.GetConfigurationFileStatus());
    PrintPath("ExecutionPath", c.GetExecutionPathW(), c.GetExecutionPathA());
    PrintPath("ProductPath", c.GetProductPathW(), c.GetProductPathA());
    PrintPath("OperatingSystemPath", c.GetOperatingSystemPathW(), c.GetOperatingSystemPathA());
    PrintPath("FontsFolderPath", c.GetFontsFolderPathW(), c.GetFontsFolderPathA());
    PrintPath("TemporaryPath", c.GetTemporaryPathW(), c.GetTemporaryPathA());
    PrintPath("DefaultDataFolderPath", c.GetDefaultDataFolderPathW(),
              c.GetDefaultDataFolderPathA());
    PrintPath("LogOutputPath", c.GetLogOutputPathW(), c.GetLogOutputPathA());
    PrintPath("UserDictionaryFilePath", c.GetUserDictionaryFilePathW(),
              c.GetUserDictionaryFilePathA());
    PrintPath("OptionalConfigurationFilePath", c.GetOptionalConfigurationFilePathW(),
              c.GetOptionalConfigurationFilePathA());
    for (std::size_t i = 0; i < qorv::VOICE_TYPE_COUNT; ++i) {
        // The pointer is dereferenced unchecked, so the store must hold an entry for each name in
        // VOICE_TYPE_NAMES. An entry that is not valid still gets its line, with valid=false.
        PrintVoiceType(i, *c.GetVoiceTypeInfo(qorv::VOICE_TYPE_NAMES[i]));
    }
    // Held in a local vector, so the references taken in the loop stay good; an empty list prints
    // no Font line.
    const std::vector<qorv::FontDetailData> fonts = c.GetFontDetailData();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const qorv::FontDetailData &f = fonts[i];
        // The name is wide and needs converting, while the file is already narrow and is printed
        // as it stands.
        std::printf("Font %zu: valid=%s ID=%d name=\"%s\" file=\"%s\" page=%d\n", i, Bool(f.valid),
                    f.ID, Utf8(f.name).c_str(), f.file.c_str(), f.page);
    }
}

} // namespace

int main() {
    try {
        qorv::ConfigData *config = qorv::ConfigData::GetInstance();
        if (config == nullptr) {
            std::fprintf(stderr, "config_dump: no configuration store\n");
            return 1;
        }
        Dump(*config);
        // Comes after the dump, since the pointer from GetInstance must not be used once the
        // instance is deleted.
        qorv::ConfigData::DeleteInstance();
        return 0;
    } catch (const qorv::QorvException &e) {
        // A null message is replaced by text, because passing null to %s is undefined.
        std::fprintf(stderr, "config_dump: %s\n", e.GetMessage() ? e.GetMessage() : "(null)");
        // The trail is a linked list of source places ending in null; each gets its own indented
        // line.
        for (const qorv::ExceptionLocation *at = e.GetTrail(); at != nullptr; at = at->next) {
            std::fprintf(stderr, "  at %s:%d\n", at->file, at->line);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "config_dump: %s\n", e.what());
    }
    // Reached only from the two handlers, as the paths inside the try block return by themselves.
    return 1;
}
