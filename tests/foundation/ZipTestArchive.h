#pragma once
// Builds archive bytes by hand for the archive tests, independently of the code under test:
// records are laid out field by field here, data is deflated with zlib directly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

//! One member as it will be laid out.
struct Member {
    std::string name;                 //!< stored name bytes
    std::string data;                 //!< uncompressed bytes
    std::uint16_t method = 8;         //!< 0 stored, 8 deflated, others laid out as stored bytes
    std::uint16_t flags = 0;          //!< bit 3 adds a data descriptor behind the data
    bool descriptorSignature = false; //!< write 50 4B 07 08 in front of the descriptor
    bool sizesInHeader = true;        //!< false: 0 sizes and CRC in the local header (streamed)
    std::optional<std::uint32_t> crc, compressedSize, uncompressedSize; //!< overrides
    std::string extra;                                                  //!< extra field bytes
    std::optional<std::string> payload; //!< compressed bytes to write instead of data's
};

//! Archive kind 0 (ZIP), 1 (BOM: marker and signatures), 2 (QRZ).
std::string BuildArchive(const std::vector<Member> &members, int kind = 0,
                         bool withCentralDirectory = true);

//! `members` followed by one-byte stored members ("filler/00001.txt", ...) until the list holds
//! `total` members: an archive whose listing walks that many headers.
std::vector<Member> WithFillers(std::vector<Member> members, std::size_t total);

//! Raw deflate (no header) of the bytes.
std::string RawDeflate(const std::string &data);

//! Raw deflate of `size` zero bytes, made in pieces (for archives that inflate enormously).
std::string RawDeflateZeros(std::size_t size);

//! CRC-32 of the bytes.
std::uint32_t Crc(const std::string &data);

//! Little-endian byte helpers.
std::string U16(std::uint16_t v);
std::string U32(std::uint32_t v);

//! Bytes that do not compress (a fixed pseudo-random sequence).
std::string RandomBytes(std::size_t n, std::uint32_t seed = 7);

} // namespace ziptest
