// The plug-in's one export.
#include "FilProcess.h"

#include <mutex>

#include "entry/FilConverter.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"

namespace {

std::wstring ProgramFolderW() {
    const std::string &folder = qorv::platform::ProgramFolder::Path();
    std::wstring wide;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, folder.data(), folder.size(),
                                     wide);
    return wide;
}

// The converter and the text kept between the sizing and the filling call are shared by every
// caller in the process; one conversion at a time.
std::mutex g_conversionMutex;

plover::FilConverter &Converter() {
    static plover::FilConverter converter([] {
        plover::ConverterOptions options;
        options.programFolder = ProgramFolderW();
        // The engine tells the text's mistakes, and points its messages, at the FIL lines.
        options.lineMarks = true;
        return options;
    }());
    return converter;
}

} // namespace

extern "C" std::uint32_t fil_process(const wchar_t *input, std::int32_t rangeStart,
                                     std::int32_t rangeEnd, const std::wstring *staging,
                                     wchar_t *output, std::size_t outputSize) {
    const std::lock_guard<std::mutex> lock(g_conversionMutex);
    return Converter().Process(input, rangeStart, rangeEnd, staging, output, outputSize);
}
