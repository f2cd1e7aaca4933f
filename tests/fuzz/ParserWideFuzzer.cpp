// The script parser on wide text: the bytes decoded the way the engine decodes a script file
// (by its header's encoding, Shift-JIS when none), then parsed as wide text with its capture
// variant, and once more through the narrow form into the interrupt list.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzEngineLog.h"
#include "foundation/TextEncoding.h"
#include "script/Parser.h"

namespace {

// One parser for the whole run, as the player keeps one for every load.
std::unique_ptr<qorv::Parser> g_parser;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    g_parser = std::make_unique<qorv::Parser>();
    g_parser->SetUseConverter(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    g_parser->AnalyzeScriptHeaderC(bytes.c_str());
    std::wstring text;
    qorv::ConvertMultiByteToWide(bytes, text, qorv::CodeKindOf(g_parser->GetScriptEncoding()));

    qorv::Doit *list = g_parser->ParseW(text.c_str(), true);
    g_parser->IsExistSkipScriptCommand(list, false);
    g_parser->ParseC(text.c_str(), false);
    g_parser->FreeDoit(g_parser->GetMainListSlot());
    g_parser->FreeDoit(g_parser->GetInterruptListSlot());
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
