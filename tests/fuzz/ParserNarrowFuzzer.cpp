// The script parser on narrow text: the bytes as a script file holds them (header, then the
// statements in Shift-JIS or UTF-8), and the pre-3.0 converter on the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzEngineLog.h"
#include "script/Parser.h"
#include "script/ScriptConvert20to30.h"

namespace {

// One parser for the whole run, as the player keeps one for every load: making one per input
// would measure the construction instead of the parse.
std::unique_ptr<qorv::Parser> g_parser;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    g_parser = std::make_unique<qorv::Parser>();
    // The converter's file is written by the player's load; its conversion is fuzzed directly.
    g_parser->SetUseConverter(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    g_parser->AnalyzeScriptHeaderC(text.c_str());
    qorv::Doit *list = g_parser->OriginalParse(text.c_str(), true);
    g_parser->IsExistCaptureCommand(list, true);
    g_parser->IsExistSkipScriptCommand(list, true);
    g_parser->FreeDoit(g_parser->GetMainListSlot());
    qorv::ScriptConvert20to30::convert(text.c_str());
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
