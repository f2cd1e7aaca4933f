// Member data: unpacking in chunks with its checks, raw deflate, CRC-32; and member-name
// confinement.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>

#include "ZipTestArchive.h"
#include "foundation/archive/ZipCodec.h"
#include "foundation/archive/ZipMemberName.h"

using namespace qorv;

namespace {

// What one run of the codec left behind. `out` is gathered by the sink while `produced` is the
// codec's own count, so a test can hold one against the other.
struct Unpacked {
    bool ok = false;
    std::string out;
    uINT32 produced = 0;
    CSTRING reason;
    std::size_t largestChunk = 0;
};

// Feeds the codec from memory. `sizes` is passed apart from the payload and need not agree with
// it; the failure tests rely on that to describe a member wrongly.
Unpacked Unpack(const std::string &payload, uSHORT16 method, ZIPFileDataDescriptor sizes) {
    std::istringstream in(payload, std::ios::in | std::ios::binary);
    Unpacked u;
    // Returning true tells the codec to go on. The lambda holds `u` by reference, so it must not
    // be used after this function ends.
    const ZipSink sink = [&u](const uCHAR8 *data, std::size_t size) {
        u.out.append(reinterpret_cast<const char *>(data), size);
        u.largestChunk = std::max(u.largestChunk, size);
        return true;
    };
    u.ok = UnpackZipMember(in, method, sizes, sink, u.produced, u.reason);
    return u;
}

// The CRC and the last size describe the unpacked data, the middle size describes the packed
// bytes. For a stored member pass the same string twice, which makes both sizes equal.
ZIPFileDataDescriptor SizesOf(const std::string &data, const std::string &payload) {
    return {ziptest::Crc(data), static_cast<uINT32>(payload.size()),
            static_cast<uINT32>(data.size())};
}

} // namespace

TEST(ZipCodec, StoredAndDeflatedMembersUnpack) {
    // Random bytes hardly pack and the run of 'a' packs very well, so one member covers both. At
    // 500000 bytes and at most 65536 a chunk, the sink must be called at least eight times.
    const std::string data = ziptest::RandomBytes(300000) + std::string(200000, 'a');
    const std::string deflated = ziptest::RawDeflate(data);
    Unpacked d = Unpack(deflated, 8, SizesOf(data, deflated));
    ASSERT_TRUE(d.ok) << d.reason;
    EXPECT_EQ(d.out, data);
    EXPECT_EQ(d.produced, data.size());
    // Output comes in chunks, not one buffer of the declared size.
    EXPECT_LE(d.largestChunk, 64u * 1024u);

    Unpacked s = Unpack(data, 0, SizesOf(data, data));
    ASSERT_TRUE(s.ok) << s.reason;
    EXPECT_EQ(s.out, data);
}

// A member that packs many times over (a sound of silence): its compressed bytes may all be
// read while the inflater still holds output beyond the chunk it fills. Those sizes end so.
TEST(ZipCodec, AMemberThatPacksManyTimesOverUnpacks) {
    // 1048620 is 16 * 65536 + 44, so with full 64 KiB chunks a short last one of 44 bytes remains;
    // 41004 fits in a single such chunk.
    for (const std::size_t size : {std::size_t(1024 * 1024 + 44), std::size_t(40 * 1024 + 44)}) {
        const std::string data(size, '\x80');
        const std::string deflated = ziptest::RawDeflate(data);
        Unpacked d = Unpack(deflated, 8, SizesOf(data, deflated));
        ASSERT_TRUE(d.ok) << size << ": " << d.reason;
        EXPECT_EQ(d.produced, data.size());
        EXPECT_EQ(d.out, data);
    }
}

TEST(ZipCodec, FailuresCarryTheirReason) {
    const std::string data = "hello hello hello hello archive";
    const std::string deflated = ziptest::RawDeflate(data);
    struct Case {
        const char *what;
        std::string payload;
        uSHORT16 method;
        ZIPFileDataDescriptor sizes;
        const char *reason;
    };
    ZIPFileDataDescriptor good = SizesOf(data, deflated);
    ZIPFileDataDescriptor badCrc = good;
    // Flipping one bit gives a different CRC whatever the right value is.
    badCrc.crc32 ^= 1;
    ZIPFileDataDescriptor small = good;
    // The text is 31 bytes long, so output passes the declared 10 while the deflate stream is
    // still sound.
    small.uncompressedSize = 10;
    ZIPFileDataDescriptor huge = good;
    // 0x80000000 is exactly 2 GiB, the lowest size the expected reason covers. The payload still
    // holds 31 bytes, so it is the declaration alone that is refused.
    huge.uncompressedSize = 0x80000000u;
    ZIPFileDataDescriptor storedDiffer = SizesOf(data, data);
    // Now 31 packed bytes against 32 unpacked, which cannot be true of data stored as it is.
    storedDiffer.uncompressedSize += 1;
    // Each case departs from a good member in one respect, so only one check can explain the
    // failure. The cut payload keeps the full compressed size and the stream runs dry first. In
    // the damaged one, the low bits of 0xFF announce a block type that deflate reserves.
    const Case cases[] = {
        {"other method", deflated, 12, good, "compression method 12 is not supported"},
        {"crc", deflated, 8, badCrc, "the CRC-32 does not match"},
        {"beyond declared", deflated, 8, small, "the member inflates beyond its declared size"},
        {"2 GiB declared", deflated, 8, huge, "the member declares a size of 2 GiB or more"},
        {"cut data", deflated.substr(0, deflated.size() / 2), 8, good,
         "the archive ends inside the member's data"},
        {"damaged", std::string(deflated.size(), '\xFF'), 8, good, "the deflate data is damaged"},
        {"stored sizes differ", data, 0, storedDiffer, "a stored member whose sizes differ"},
    };
    for (const Case &c : cases) {
        Unpacked u = Unpack(c.payload, c.method, c.sizes);
        EXPECT_FALSE(u.ok) << c.what;
        EXPECT_EQ(u.reason, c.reason) << c.what;
    }
}

TEST(ZipCodec, StreamEndingAfterTheMemberFails) {
    // The compressed size stops short of the end of the deflate stream: no read goes beyond it.
    const std::string data = ziptest::RandomBytes(5000);
    const std::string deflated = ziptest::RawDeflate(data);
    ZIPFileDataDescriptor sizes = SizesOf(data, deflated);
    // The payload is whole here and only the declared count is short, the reverse of the "cut
    // data" case above, and it has a reason of its own.
    sizes.compressedSize -= 10;
    Unpacked u = Unpack(deflated, 8, sizes);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.reason, "the deflate stream ends after the member's data");
}

// Calls the codec directly because the sink in Unpack() accepts everything. The input is valid, so
// the refusal can come only from the sink.
TEST(ZipCodec, SinkFailureStopsUnpacking) {
    const std::string data(1000, 'q');
    std::istringstream in(data, std::ios::in | std::ios::binary);
    uINT32 produced = 0;
    CSTRING reason;
    const ZipSink refuse = [](const uCHAR8 *, std::size_t) { return false; };
    EXPECT_FALSE(UnpackZipMember(in, 0, SizesOf(data, data), refuse, produced, reason));
    EXPECT_EQ(reason, "the unpacked data could not be written");
}

TEST(ZipCodec, RawDeflateRoundTripsThroughZlib) {
    for (const std::string &data :
         {std::string("x"), std::string(100000, 'z'), ziptest::RandomBytes(70000)}) {
        std::vector<uCHAR8> out(ZipDeflateBound(data.size(), -1));
        // In and out: the room in the buffer before the call, the bytes written after it.
        unsigned long len = out.size();
        ASSERT_TRUE(ZipDeflateRaw(out.data(), &len, reinterpret_cast<const uCHAR8 *>(data.data()),
                                  data.size(), -1));
        // Inflate with zlib itself, raw (no header).
        z_stream zs{};
        // Negative window bits make zlib expect bare deflate data; with a positive value it would
        // look for a header and fail.
        ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
        // The spare byte lets output that is one too long show up in `total_out` instead of being
        // cut to the right length.
        std::string back(data.size() + 1, '\0');
        zs.next_in = out.data();
        zs.avail_in = static_cast<uInt>(len);
        zs.next_out = reinterpret_cast<Bytef *>(&back[0]);
        zs.avail_out = static_cast<uInt>(back.size());
        EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
        back.resize(zs.total_out);
        inflateEnd(&zs);
        EXPECT_EQ(back, data);
    }
    // Data that does not compress grows, and still deflates.
    const std::string noise = ziptest::RandomBytes(4096);
    std::vector<uCHAR8> out(ZipDeflateBound(noise.size(), -1));
    unsigned long len = out.size();
    ASSERT_TRUE(ZipDeflateRaw(out.data(), &len, reinterpret_cast<const uCHAR8 *>(noise.data()),
                              noise.size(), -1));
    EXPECT_GT(len, noise.size());
    // Too small an output buffer fails and leaves the length alone.
    unsigned long tiny = 8;
    // `out` is large enough in truth; the function has to go by the length it is told.
    EXPECT_FALSE(ZipDeflateRaw(out.data(), &tiny, reinterpret_cast<const uCHAR8 *>(noise.data()),
                               noise.size(), -1));
    EXPECT_EQ(tiny, 8u);
}

TEST(ZipCodec, Crc32OfKnownText) {
    // The check value of CRC-32.
    const std::string text = "123456789";
    EXPECT_EQ(ZipCrc32(reinterpret_cast<const uCHAR8 *>(text.data()), text.size()), 0xCBF43926u);
    // A null pointer is accepted with a length of zero, and the CRC of no data is 0.
    EXPECT_EQ(ZipCrc32(nullptr, 0), 0u);
}

TEST(ZipMemberName, ConfinedNames) {
    struct Case {
        const wchar_t *name;
        bool ok;
        const wchar_t *relative;
        const char *reason;
    };
    // ".." may climb as long as it stays inside: "x/y/../../z" goes down two and up two, leaving
    // "z", while "a/../../x" goes down one and up two and is refused. Backslashes count as
    // separators, and a trailing slash is kept. "c:x" is refused even without a separator after
    // the colon.
    const Case cases[] = {
        {L"a.wav", true, L"a.wav", ""},
        {L"models/a.bm", true, L"models/a.bm", ""},
        {L"models\\sub\\a.bm", true, L"models/sub/a.bm", ""},
        {L"show/../data/a.wav", true, L"data/a.wav", ""},
        {L"./a//b/./c.txt", true, L"a/b/c.txt", ""},
        {L"models/", true, L"models/", ""},
        {L"x/y/../../z", true, L"z", ""},
        {L"../x", false, L"", "the name leads outside the extraction folder"},
        {L"a/../../x", false, L"", "the name leads outside the extraction folder"},
        {L"..\\x", false, L"", "the name leads outside the extraction folder"},
        {L"/etc/x", false, L"", "the name is absolute"},
        {L"\\x", false, L"", "the name is absolute"},
        {L"C:\\x", false, L"", "the name holds a drive"},
        {L"c:x", false, L"", "the name holds a drive"},
        {L"a/..", false, L"", "the name resolves to no file"},
        {L"", false, L"", "the member has no name"},
    };
    for (const Case &c : cases) {
        WSTRING relative;
        CSTRING reason;
        EXPECT_EQ(ConfineZipMemberName(c.name, relative, reason), c.ok) << c.name;
        EXPECT_EQ(relative, c.relative) << c.name;
        // The reason is compared for refused names only, whereas `relative` must be empty for
        // them.
        if (!c.ok) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
}
