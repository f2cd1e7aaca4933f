/*
 * Derives broken inputs from good bytes by truncation or seeded changes, and noise from a seed, so
 * a failing case repeats.
 */
#include "DamagedBytes.h"

#include <random>

namespace qorvtest {

std::string Half(const std::string &bytes) {
    return bytes.substr(0, bytes.size() / 2);
}

std::string Cut(const std::string &bytes, std::size_t size) {
    return bytes.substr(0, size < bytes.size() ? size : bytes.size() / 2);
}

std::string Flipped(std::string bytes) {
    std::mt19937 random(7);
    // 250 bytes get 3 draws; the XOR mask is 1 to 255, never 0, so each draw alters its byte.
    for (std::size_t i = 0; i < bytes.size() / 100 + 1 && !bytes.empty(); ++i)
        bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
    return bytes;
}

std::string Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace qorvtest
