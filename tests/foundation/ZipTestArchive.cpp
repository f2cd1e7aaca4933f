/*
 * Puts archives together as plain strings, with zlib doing the compression and the checksums. The
 * builder goes through the members once, appending each local record to the output and its
 * directory entry to a second string, which follows at the end with the end record. Values a
 * member overrides are written unchecked, so a test can make headers that contradict their data.
 * The helpers share no state, and the same input gives the same bytes.
 */
#include "ZipTestArchive.h"

#include <cstdio>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace ziptest {

std::string U16(std::uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Low half first, each half low byte first: 0x04034B50 becomes 50 4B 03 04.
std::string U32(std::uint32_t v) {
    return U16(static_cast<std::uint16_t>(v & 0xFFFF)) + U16(static_cast<std::uint16_t>(v >> 16));
}

// Window bits of -15 make zlib leave out its own header and checksum, which is the form ZIP
// members hold. deflateBound gives room for the worst case, so one call with Z_FINISH must reach
// the end; the string is then cut to the bytes really produced.
std::string RawDeflate(const std::string &data) {
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string RawDeflateZeros(std::size_t size) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buf[1 << 16];
    std::size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t n = std::min(left, zeros.size());
        left -= n;
        // Only the last piece may finish the stream. 2.5 MiB goes in as 1, 1 and 0.5 MiB, with
        // Z_FINISH on the third; a size of 0 still makes one pass and gives a valid empty stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
        zs.avail_in = static_cast<uInt>(n);
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until it leaves room.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buf);
            zs.avail_out = sizeof buf;
            deflate(&zs, flush);
            out.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    return out;
}

std::uint32_t Crc(const std::string &data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
}

std::vector<Member> WithFillers(std::vector<Member> members, std::size_t total) {
    char name[32];
    // Numbering goes on from the members already there: one member and a total of 3 add 00001 and
    // 00002. A total not above the present count adds nothing.
    for (std::size_t i = members.size(); i < total; ++i) {
        std::snprintf(name, sizeof name, "filler/%05zu.txt", i);
        Member filler;
        filler.name = name;
        filler.data = "x";
        filler.method = 0;
        members.push_back(filler);
    }
    return members;
}

std::string RandomBytes(std::size_t n, std::uint32_t seed) {
    std::string out(n, '\0');
    std::uint32_t x = seed;
    for (char &c : out) {
        x = x * 1103515245u + 12345u;
        // Takes bits 23 to 30, because the low bits of such a generator repeat after short periods
        // and would compress.
        c = static_cast<char>(x >> 23);
    }
    return out;
}

namespace {

std::string Signature(int kind, char recordByte) {
    if (kind == 1)
        return std::string("BOM") + recordByte;
    if (kind == 2)
        return std::string("QRZ") + recordByte;
    return std::string("PK") + static_cast<char>(recordByte - 1) + recordByte;
}

} // namespace

std::string BuildArchive(const std::vector<Member> &members, int kind, bool withCentralDirectory) {
    std::string out;
    if (kind == 1)
        out += std::string("\x1E\x50\x05\x00", 4);
    else if (kind == 2)
        out += std::string("\x1F\x50\x05\x00", 4);
    std::string central;
    for (const Member &m : members) {
        // An explicit payload wins over the data, whatever the method. The CRC and uncompressed
        // size below still come from the data unless overridden.
        const std::string payload =
            m.payload ? *m.payload : (m.method == 8 ? RawDeflate(m.data) : m.data);
        const std::uint32_t crc = m.crc.value_or(Crc(m.data));
        const std::uint32_t csize =
            m.compressedSize.value_or(static_cast<std::uint32_t>(payload.size()));
        const std::uint32_t usize =
            m.uncompressedSize.value_or(static_cast<std::uint32_t>(m.data.size()));
        // Taken before the header is appended, and counted from the start of the file with the
        // marker: the first member is at 0 in a ZIP and at 4 in the other kinds.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        out += Signature(kind, '\x04') + U16(20) + U16(m.flags) + U16(m.method) + U16(0x5000) +
               U16(0x5921);
        if (m.sizesInHeader)
            out += U32(crc) + U32(csize) + U32(usize);
        else
            out += U32(0) + U32(0) + U32(0);
        out += U16(static_cast<std::uint16_t>(m.name.size())) +
               U16(static_cast<std::uint16_t>(m.extra.size())) + m.name + m.extra + payload;
        // The flag alone decides on the descriptor; sizesInHeader is separate, so a member can
        // have its sizes in both places or in neither.
        if (m.flags & 0x0008) {
            if (m.descriptorSignature)
                out += std::string("PK\x07\x08", 4);
            out += U32(crc) + U32(csize) + U32(usize);
        }
        // The entry has the real CRC and sizes even where the local header has zeros. Its extra
        // length is 0, as the extra field goes only into the local header.
        central += Signature(kind, '\x02') + U16(20) + U16(20) + U16(m.flags) + U16(m.method) +
                   U16(0x5000) + U16(0x5921) + U32(crc) + U32(csize) + U32(usize) +
                   U16(static_cast<std::uint16_t>(m.name.size())) + U16(0) + U16(0) + U16(0) +
                   U16(0) + U32(0x20) + U32(offset) + m.name;
    }
    if (withCentralDirectory) {
        // Must be read before the directory is appended, since it is where the directory starts.
        // The member count below has 16 bits, so 65,535 members are the most it can state.
        const std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
        out += central;
        out += Signature(kind, '\x06') + U16(0) + U16(0) +
               U16(static_cast<std::uint16_t>(members.size())) +
               U16(static_cast<std::uint16_t>(members.size())) +
               U32(static_cast<std::uint32_t>(central.size())) + U32(cdOffset) + U16(0);
    }
    return out;
}

} // namespace ziptest
