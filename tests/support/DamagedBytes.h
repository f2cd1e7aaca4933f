#pragma once
// Damaged variants of a good file's bytes for the hostile-file tests: the same bytes every run.
#include <cstddef>
#include <string>

namespace qorvtest {

//! The first half of the bytes.
std::string Half(const std::string &bytes);
//! The first `size` bytes; the first half when `size` is not less than their count.
std::string Cut(const std::string &bytes, std::size_t size);
//! One byte in a hundred changed.
std::string Flipped(std::string bytes);
//! `size` random bytes, the same for one seed.
std::string Random(std::size_t size, unsigned seed = 11);

} // namespace qorvtest
