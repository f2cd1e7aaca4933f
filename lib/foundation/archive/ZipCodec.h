#pragma once
// The data of archive members: CRC-32, raw deflate for the writer, and unpacking of stored and
// deflated members in chunks, so that memory follows the real output and not a declared size.
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>

#include "foundation/QorvTypes.h"
#include "foundation/archive/ZipRecords.h"

namespace qorv {

//! CRC-32 of the whole buffer (zlib's, started from its value for an empty buffer).
unsigned long ZipCrc32(const uCHAR8 *buf, std::size_t len);

//! A raw deflate stream (no zlib header or trailer, 32 KiB window, memory level 8, default
//! strategy) set up once and reset for each input, so that packing many small files does not
//! set up the compressor's tables again for each one.
class ZipDeflater {
public:
    explicit ZipDeflater(int level);
    ~ZipDeflater();
    ZipDeflater(const ZipDeflater &) = delete;
    ZipDeflater &operator=(const ZipDeflater &) = delete;

    //! False when zlib could not set the stream up; every call then fails.
    bool Ready() const { return ready_; }
    //! Output size that always holds the stream of `sourceLen` bytes (zlib's deflateBound).
    unsigned long Bound(unsigned long sourceLen);
    //! One stream of the whole input into `dest`, which holds `*destLen` bytes. True when the
    //! stream ended inside the buffer; then `*destLen` is its length, else it stays unchanged.
    bool Deflate(uCHAR8 *dest, unsigned long *destLen, const uCHAR8 *source,
                 unsigned long sourceLen);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool ready_ = false;
};

//! Output size that always holds the raw deflate stream of `sourceLen` bytes at `level`.
unsigned long ZipDeflateBound(unsigned long sourceLen, int level);

//! One raw deflate stream (no zlib header or trailer, 32 KiB window, memory level 8, default
//! strategy) of the whole input into `dest`, which holds `*destLen` bytes. True when the stream
//! ended inside the buffer; then `*destLen` is the compressed length, else it stays unchanged.
bool ZipDeflateRaw(uCHAR8 *dest, unsigned long *destLen, const uCHAR8 *source,
                   unsigned long sourceLen, int level);

//! The most bytes one member may unpack to: 256 MiB unless set otherwise. A member that
//! declares or inflates to more is refused before anything of it is written.
std::uint64_t ZipMemberSizeCap();
void SetZipMemberSizeCap(std::uint64_t bytes);
//! Empty when the member's declared sizes may be unpacked (under 2 GiB, the unpacked size
//! within the cap), else why it is refused.
CSTRING ZipMemberSizeRefusal(const ZIPFileDataDescriptor &sizes);

//! Receives unpacked bytes chunk by chunk; false stops the unpacking (e.g. a failed write).
using ZipSink = std::function<bool(const uCHAR8 *data, std::size_t size)>;

//! Unpacks one member whose data starts at the stream's position: stored members (method 0)
//! are copied, deflated ones (method 8) inflated; every other method fails. Output beyond the
//! declared uncompressed size, data that ends before the member does, damaged data and a CRC-32
//! that does not match fail too. On success `produced` is the count of bytes handed to `sink`;
//! on failure `reason` says why in a few words.
bool UnpackZipMember(std::istream &in, uSHORT16 method, const ZIPFileDataDescriptor &sizes,
                     const ZipSink &sink, uINT32 &produced, CSTRING &reason);

} // namespace qorv
