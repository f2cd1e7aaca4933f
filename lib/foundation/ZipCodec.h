#pragma once
// The data of archive members: CRC-32, raw deflate for the writer, and unpacking of stored and
// deflated members in chunks, so that memory follows the real output and not a declared size.
#include <functional>
#include <iosfwd>

#include "foundation/QorvTypes.h"
#include "foundation/ZipRecords.h"

namespace qorv {

//! CRC-32 of the whole buffer (zlib's, started from its value for an empty buffer).
unsigned long ZipCrc32(const uCHAR8 *buf, std::size_t len);

//! Output size that always holds the raw deflate stream of `sourceLen` bytes at `level`.
unsigned long ZipDeflateBound(unsigned long sourceLen, int level);

//! One raw deflate stream (no zlib header or trailer, 32 KiB window, memory level 8, default
//! strategy) of the whole input into `dest`, which holds `*destLen` bytes. True when the stream
//! ended inside the buffer; then `*destLen` is the compressed length, else it stays unchanged.
bool ZipDeflateRaw(uCHAR8 *dest, unsigned long *destLen, const uCHAR8 *source,
                   unsigned long sourceLen, int level);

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
