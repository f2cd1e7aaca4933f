// The skin reader on one skin.def: read from memory and loaded from a folder. Besides crashes
// it stops when an entry gets an image path outside the skin folder's form or a kind that no
// key gives.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "frontend/core/Exception.h"
#include "qorvpl/core/SkinTable.h"

namespace {

void Check(const qorvpl::SkinTable &table, const std::wstring &folder) {
    const std::wstring prefix = folder + L"/";
    for (int i = 0; i < qorvpl::SKIN_ENTRY_COUNT; ++i) {
        const qorvpl::SkinImage &entry = table.At(static_cast<qorvpl::E_SKIN_ENTRY>(i));
        if (entry.kind < 0 || entry.kind > 2)
            qorvfuzz::Fail("a kind that no key gives");
        for (const std::wstring *image : {&entry.image, &entry.image2})
            if (!image->empty() && image->compare(0, prefix.size(), prefix) != 0)
                qorvfuzz::Fail("an image path outside the skin folder");
        if (entry.image.find(L'"') != std::wstring::npos)
            qorvfuzz::Fail("a quote left in an image name");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        qorvpl::SkinTable table;
        table.Read(bytes, L"/skin");
        Check(table, L"/skin");
    }
    static const std::string folder = [] {
        const std::string made = qorvfuzz::PrivateFolder() + "skin";
        std::filesystem::create_directories(made);
        return made;
    }();
    qorvfuzz::WriteFile(folder + "/skin.def", data, size);
    const std::wstring wide = qorvfuzz::WideFromUtf8(folder);
    qorvpl::SkinTable table;
    try {
        if (table.Load(wide, L"/nowhere") != 1)
            qorvfuzz::Fail("the given folder was not used");
    } catch (const qorvpl::Exception &) {
        qorvfuzz::Fail("the skin.def just written was not found");
    }
    Check(table, wide);
    return 0;
}
