#pragma once
// A grey progressive JPEG written byte by byte, of any size and as many scans as asked: every
// coefficient but DC is zero, so each scan is a few runs of empty blocks and a file of hundreds
// of scans over millions of blocks stays small. Each scan is one a decoder must accept (the DC
// scan first, then each AC band at its first bit and refined bit by bit, in order).
#include <string>

namespace qorvtest {

namespace manyscan {

//! Bits into bytes as a JPEG's entropy data holds them: a 0xFF byte is followed by 0x00, and
//! the last byte is filled with ones.
class BitWriter {
public:
    void Put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<unsigned char>(m_byte << 1 | ((value >> i) & 1u));
            if (++m_count == 8)
                Flush();
        }
    }
    std::string Finish() {
        while (m_count != 0)
            Put(1, 1);
        return m_out;
    }

private:
    void Flush() {
        m_out.push_back(static_cast<char>(m_byte));
        if (m_byte == 0xFF)
            m_out.push_back('\0');
        m_byte = 0;
        m_count = 0;
    }
    std::string m_out;
    unsigned char m_byte = 0;
    int m_count = 0;
};

inline std::string Big16(unsigned value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string Segment(unsigned char marker, const std::string &body) {
    return std::string("\xFF", 1) + static_cast<char>(marker) + Big16(body.size() + 2) + body;
}

} // namespace manyscan

//! A `side`x`side` grey progressive JPEG of `scans` scans (1 to 883), every pixel 128.
inline std::string ManyScanJpeg(unsigned side, int scans) {
    using manyscan::Big16;
    using manyscan::BitWriter;
    using manyscan::Segment;
    const unsigned blocks = ((side + 7) / 8) * ((side + 7) / 8);
    std::string out("\xFF\xD8", 2);
    out += Segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')); // table 0, all 1
    // Start of a progressive frame: 8 bits, the size, one component of table 0, unsampled.
    out += Segment(0xC2, std::string(1, '\x08') + Big16(side) + Big16(side) +
                             std::string("\x01\x01\x11\x00", 4));
    // DC table 0: the one difference there is (category 0), code "0". AC table 0: the runs of
    // empty blocks EOB0 to EOB14 (symbols 0x00 ... 0xE0), code r for EOBr, four bits each.
    std::string tables = std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0');
    tables += std::string("\x10\x00\x00\x00\x0F", 5) + std::string(12, '\0');
    for (int r = 0; r <= 14; ++r)
        tables.push_back(static_cast<char>(r << 4));
    out += Segment(0xC4, tables);
    auto scanHead = [](int ss, int se, int ah, int al) {
        return Segment(0xDA, std::string("\x01\x01\x00", 3) + static_cast<char>(ss) +
                                 static_cast<char>(se) + static_cast<char>(ah << 4 | al));
    };
    // The DC scan: each block's difference 0, one bit.
    {
        out += scanHead(0, 0, 0, 0);
        BitWriter bits;
        for (unsigned i = 0; i < blocks; ++i)
            bits.Put(0, 1);
        out += bits.Finish();
    }
    // Each AC scan: all its blocks empty, in runs of at most 32767.
    std::string runs;
    {
        BitWriter bits;
        for (unsigned left = blocks; left != 0;) {
            const unsigned run = left < 32767 ? left : 32767;
            int r = 0;
            while (r < 14 && (2u << r) <= run)
                ++r;
            bits.Put(static_cast<unsigned>(r), 4);
            bits.Put(run - (1u << r), r);
            left -= run;
        }
        runs = bits.Finish();
    }
    int written = 1;
    for (int band = 1; band <= 63 && written < scans; ++band) {
        // First at bit 13, then refined a bit at a time down to bit 0.
        for (int step = 0; step <= 13 && written < scans; ++step, ++written) {
            out += step == 0 ? scanHead(band, band, 0, 13)
                             : scanHead(band, band, 14 - step, 13 - step);
            out += runs;
        }
    }
    return out + std::string("\xFF\xD9", 2);
}

} // namespace qorvtest
