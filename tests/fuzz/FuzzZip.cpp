/*
 * Builds a ZIP archive in memory with its entries stored uncompressed. One pass over the names and
 * datas grows two strings side by side, the local entries and the central directory that points
 * back at them. The directory and the end record are appended last, when their place and size are
 * known.
 */
#include "FuzzZip.h"

#include <cstdint>

#include <zlib.h>

namespace qorvfuzz {

namespace {

// Appends the value's low bytes, lowest first: 20 in 2 bytes becomes hex 14 00.
void Le(std::string &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string StoredZip(const std::string names[], const std::string datas[], int count) {
    std::string archive;
    std::string central;
    for (int i = 0; i < count; ++i) {
        const std::string &name = names[i];
        const std::string &data = datas[i];
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
        // Taken before the entry is appended, so it is where the local header will start, 0 for
        // the first.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        std::string header;
        Le(header, 20, 2); // version needed
        Le(header, 0, 2);  // flags
        Le(header, 0, 2);  // stored
        Le(header, 0, 4);  // time and date
        Le(header, crc, 4);
        // Stored data has equal compressed and uncompressed sizes, hence the same number twice.
        Le(header, static_cast<std::uint32_t>(data.size()), 4);
        Le(header, static_cast<std::uint32_t>(data.size()), 4);
        Le(header, static_cast<std::uint32_t>(name.size()), 2);
        Le(header, 0, 2); // extra
        archive += "PK\x03\x04" + header + name + data;
        central += "PK\x01\x02";
        Le(central, 20, 2); // version made by
        // Both record kinds share these fields in the same order, so the local header's bytes are
        // reused.
        central += header;
        Le(central, 0, 2); // comment
        Le(central, 0, 2); // disk
        Le(central, 0, 2); // internal attributes
        Le(central, 0, 4); // external attributes
        Le(central, offset, 4);
        central += name;
    }
    const std::uint32_t at = static_cast<std::uint32_t>(archive.size());
    archive += central;
    archive += "PK\x05\x06";
    Le(archive, 0, 4);
    Le(archive, static_cast<std::uint32_t>(count), 2);
    Le(archive, static_cast<std::uint32_t>(count), 2);
    Le(archive, static_cast<std::uint32_t>(central.size()), 4);
    Le(archive, at, 4);
    Le(archive, 0, 2);
    return archive;
}

} // namespace qorvfuzz
