// The RIFF WAVE file reader on one file: CWaveFile opened for reading and read to its end, and
// the same bytes walked chunk by chunk with the bounded walker. Besides crashes it stops when
// the reader hands out more bytes than the file holds or the walker leaves its bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzEngineLog.h"
#include "FuzzSupport.h"
#include "sound/CWaveFile.h"
#include "sound/RiffChunkWalker.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string path = qorvfuzz::PrivateFolder() + "input.wav";
    qorvfuzz::WriteFile(path, data, size);
    const std::wstring wide(path.begin(), path.end());
    {
        qorv::CWaveFile file;
        if (file.Open(wide.c_str(), nullptr, 1) == qorv::S_OK) {
            std::vector<qorv::uCHAR8> chunk(4096);
            std::size_t total = 0;
            for (;;) {
                qorv::uINT32 read = 0;
                if (file.Read(static_cast<qorv::uINT32>(chunk.size()), chunk.data(), &read) !=
                    qorv::S_OK)
                    break;
                if (read > chunk.size())
                    qorvfuzz::Fail("Read reports more than it was asked for");
                total += read;
                if (total > size)
                    qorvfuzz::Fail("more sample bytes than the file holds");
                if (read < chunk.size())
                    break;
            }
            file.Close();
        }
    }
    const qorv::RiffChunkWalker::ReadFunction read = [data, size](std::uint64_t offset, void *out,
                                                                  std::uint64_t bytes) {
        if (offset > size || size - offset < bytes)
            return false;
        std::memcpy(out, data + offset, static_cast<std::size_t>(bytes));
        return true;
    };
    qorv::RiffChunkWalker walker;
    if (qorv::RiffChunkWalker::OpenForm(
            read, size, qorv::RiffChunkWalker::FourCC('W', 'A', 'V', 'E'), walker)) {
        qorv::RiffChunk chunk;
        while (walker.Next(chunk)) {
            if (chunk.offset + chunk.size > size || chunk.size > chunk.declaredSize)
                qorvfuzz::Fail("a chunk outside the file");
        }
    }
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
