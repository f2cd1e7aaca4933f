/*
 * Moves member data between its packed and plain forms with zlib, checking sizes and checksum on
 * the way. Packing runs whole buffers through one reusable raw deflate stream, which is reset
 * before each input. Unpacking first tests the declared sizes, then reads the archive in chunks,
 * checks each inflated chunk against the declared size and the cap, and hands it to the caller's
 * sink. The CRC-32 is compared last, so a caller must discard what its sink received when
 * unpacking returns false. The size cap is shared by the whole process and is held in an atomic.
 */
#include "foundation/archive/ZipCodec.h"

#include <zlib.h>

#include "foundation/LoadAhead.h"

#include <algorithm>
#include <istream>
#include <limits>

namespace qorv {
namespace {

// Bounds the input and output buffers of an unpack, whatever sizes the member declares.
constexpr std::size_t kChunk = 64 * 1024;
// An unpack ahead of its line gives up once the line is gone (LoadAhead::Cancelled), and says so.
bool NotWanted(CSTRING &reason) {
    if (!LoadAhead::Cancelled())
        return false;
    reason = "the read ahead was no longer wanted";
    return true;
}
// A negative window size makes zlib leave out its own header and trailer, as ZIP members require;
// 15 means a 32 KiB window. Deflate and inflate both use it and have to agree.
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;
// Members of 2 GiB or more are refused: nothing in the system packs such files.
constexpr uINT32 kMaxMemberSize = 0x7FFFFFFFu;

std::atomic<std::uint64_t> g_memberSizeCap{256ull * 1024 * 1024};

CSTRING OverCap(std::uint64_t size, std::uint64_t cap) {
    return "it unpacks to " + std::to_string(size) + " bytes, more than the cap of " +
           std::to_string(cap);
}

struct InflateStream {
    z_stream zs{};
    // Set only after inflateInit2 succeeds, so the destructor can clean up on every early return
    // without ending a stream that never began.
    bool live = false;
    ~InflateStream() {
        if (live)
            inflateEnd(&zs);
    }
};

bool ReadChunk(std::istream &in, uCHAR8 *buf, std::size_t n) {
    in.read(reinterpret_cast<char *>(buf), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

} // namespace

unsigned long ZipCrc32(const uCHAR8 *buf, std::size_t len) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (len > 0) {
        // zlib takes the length as uInt, so larger buffers go in pieces of at most 1 GiB: 2.5 GiB
        // becomes 1, 1 and 0.5, with the running value carried from one to the next.
        const uInt n = static_cast<uInt>(std::min<std::size_t>(len, 1u << 30));
        crc = crc32(crc, buf, n);
        buf += n;
        len -= n;
    }
    return crc;
}

struct ZipDeflater::Stream {
    z_stream zs{};
};

ZipDeflater::ZipDeflater(int level) : stream_(new Stream) {
    // A failed setup is remembered instead of thrown; Deflate then returns false and the
    // destructor has nothing to end.
    ready_ = deflateInit2(&stream_->zs, level, Z_DEFLATED, kRawWindowBits, kMemLevel,
                          Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipDeflater::~ZipDeflater() {
    if (ready_)
        deflateEnd(&stream_->zs);
}

unsigned long ZipDeflater::Bound(unsigned long sourceLen) {
    // The stream's own bound accounts for its level and window. Without a stream, zlib's general
    // estimate stands in, so callers still get a usable size.
    return ready_ ? deflateBound(&stream_->zs, sourceLen) : compressBound(sourceLen);
}

bool ZipDeflater::Deflate(uCHAR8 *dest, unsigned long *destLen, const uCHAR8 *source,
                          unsigned long sourceLen) {
    if (!ready_ || !dest || !destLen || (!source && sourceLen > 0))
        return false;
    z_stream &zs = stream_->zs;
    // Drops the previous input's state but keeps the allocated tables. It also clears total_out,
    // which is read as the length of this stream at the end.
    if (deflateReset(&zs) != Z_OK)
        return false;
    // zlib counts in uInt: feed and drain in pieces so sizes above 4 GiB cannot wrap.
    unsigned long inLeft = sourceLen, outLeft = *destLen;
    zs.next_in = const_cast<uCHAR8 *>(source);
    // Both counts start at zero so that the first pass of the loop fills them by the same code as
    // later passes.
    zs.avail_in = 0;
    zs.next_out = dest;
    zs.avail_out = 0;
    int ret = Z_OK;
    while (ret == Z_OK) {
        if (zs.avail_in == 0 && inLeft > 0) {
            zs.avail_in = static_cast<uInt>(std::min<unsigned long>(inLeft, 1u << 30));
            inLeft -= zs.avail_in;
        }
        if (zs.avail_out == 0) {
            if (outLeft == 0)
                return false;
            zs.avail_out = static_cast<uInt>(std::min<unsigned long>(outLeft, 1u << 30));
            outLeft -= zs.avail_out;
        }
        // Z_FINISH is passed only once the last piece has been handed over. With 3 GiB of input
        // the first two calls can use Z_NO_FLUSH, and the third piece brings inLeft to 0. Empty
        // input finishes at once and still yields a valid short stream.
        ret = deflate(&zs, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        // Running out of room in the current piece is no error while more of the destination is
        // left; the next pass supplies it.
        if (ret == Z_BUF_ERROR && zs.avail_out == 0 && outLeft > 0)
            ret = Z_OK;
    }
    if (ret != Z_STREAM_END)
        return false;
    *destLen = zs.total_out;
    return true;
}

unsigned long ZipDeflateBound(unsigned long sourceLen, int level) {
    return ZipDeflater(level).Bound(sourceLen);
}

bool ZipDeflateRaw(uCHAR8 *dest, unsigned long *destLen, const uCHAR8 *source,
                   unsigned long sourceLen, int level) {
    return ZipDeflater(level).Deflate(dest, destLen, source, sourceLen);
}

std::uint64_t ZipMemberSizeCap() {
    return g_memberSizeCap;
}

void SetZipMemberSizeCap(std::uint64_t bytes) {
    g_memberSizeCap = bytes;
}

CSTRING ZipMemberSizeRefusal(const ZIPFileDataDescriptor &sizes) {
    if (sizes.uncompressedSize > kMaxMemberSize || sizes.compressedSize > kMaxMemberSize)
        return "the member declares a size of 2 GiB or more";
    // Read once, so the comparison and the number in the message agree even if another thread
    // changes the cap in between.
    const std::uint64_t cap = g_memberSizeCap;
    return sizes.uncompressedSize > cap ? OverCap(sizes.uncompressedSize, cap) : CSTRING();
}

bool UnpackZipMember(std::istream &in, uSHORT16 method, const ZIPFileDataDescriptor &sizes,
                     const ZipSink &sink, uINT32 &produced, CSTRING &reason) {
    produced = 0;
    // One copy serves the whole unpack, so changing the cap affects later members and not the loop
    // below.
    const std::uint64_t cap = g_memberSizeCap;
    reason = ZipMemberSizeRefusal(sizes);
    if (!reason.empty())
        return false;
    std::vector<uCHAR8> inBuf(std::min<std::size_t>(kChunk, sizes.compressedSize));
    uLong crc = crc32(0L, Z_NULL, 0);
    uINT32 remaining = sizes.compressedSize;

    if (method == ZIP_METHOD_STORED) {
        // Stored data is a plain copy, so different sizes mean a damaged record. Equality also
        // lets the copy loop count compressed bytes alone.
        if (sizes.compressedSize != sizes.uncompressedSize) {
            reason = "a stored member whose sizes differ";
            return false;
        }
        while (remaining > 0) {
            if (NotWanted(reason))
                return false;
            const std::size_t n = std::min<std::size_t>(remaining, inBuf.size());
            if (!ReadChunk(in, inBuf.data(), n)) {
                reason = "the archive ends inside the member's data";
                return false;
            }
            remaining -= static_cast<uINT32>(n);
            crc = crc32(crc, inBuf.data(), static_cast<uInt>(n));
            if (!sink(inBuf.data(), n)) {
                reason = "the unpacked data could not be written";
                return false;
            }
            produced += static_cast<uINT32>(n);
        }
    } else if (method == ZIP_METHOD_DEFLATED) {
        InflateStream s;
        if (inflateInit2(&s.zs, kRawWindowBits) != Z_OK) {
            reason = "the inflater could not start";
            return false;
        }
        s.live = true;
        std::vector<uCHAR8> outBuf(kChunk);
        int ret = Z_OK;
        while (ret != Z_STREAM_END) {
            if (NotWanted(reason))
                return false;
            // The input read whole, the inflater may still hold output for the next chunk
            // (a member that packs many times over): it is called until it gives no more.
            if (s.zs.avail_in == 0 && remaining > 0) {
                const std::size_t n = std::min<std::size_t>(remaining, inBuf.size());
                if (!ReadChunk(in, inBuf.data(), n)) {
                    reason = "the archive ends inside the member's data";
                    return false;
                }
                remaining -= static_cast<uINT32>(n);
                s.zs.next_in = inBuf.data();
                s.zs.avail_in = static_cast<uInt>(n);
            }
            s.zs.next_out = outBuf.data();
            s.zs.avail_out = static_cast<uInt>(outBuf.size());
            ret = inflate(&s.zs, Z_NO_FLUSH);
            // Z_BUF_ERROR with no input left only means that no progress was possible; the check
            // below decides whether the data ended too soon.
            if (ret != Z_OK && ret != Z_STREAM_END && !(ret == Z_BUF_ERROR && s.zs.avail_in == 0)) {
                reason = "the deflate data is damaged";
                return false;
            }
            const std::size_t have = outBuf.size() - s.zs.avail_out;
            // No input, no output and no end mark: without this exit a truncated stream would keep
            // the loop running forever.
            if (ret == Z_BUF_ERROR && remaining == 0 && have == 0) {
                reason = "the deflate stream ends after the member's data";
                return false;
            }
            // Subtracting avoids overflow, and produced never passes the declared size, so the
            // difference cannot wrap. With 100000 declared and 65536 produced, 34464 bytes may
            // follow; one more fails before the sink sees that chunk.
            if (have > static_cast<std::size_t>(sizes.uncompressedSize - produced)) {
                reason = "the member inflates beyond its declared size";
                return false;
            }
            if (produced + have > cap) {
                reason = OverCap(produced + have, cap);
                return false;
            }
            if (have > 0) {
                crc = crc32(crc, outBuf.data(), static_cast<uInt>(have));
                if (!sink(outBuf.data(), have)) {
                    reason = "the unpacked data could not be written";
                    return false;
                }
                produced += static_cast<uINT32>(have);
            }
        }
    } else {
        reason = "compression method " + std::to_string(method) + " is not supported";
        return false;
    }
    if (crc != sizes.crc32) {
        reason = "the CRC-32 does not match";
        return false;
    }
    return true;
}

} // namespace qorv
