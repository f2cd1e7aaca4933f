#pragma once
// A ZIP archive of stored members, laid out here for the fuzz targets that read archives.
#include <string>

namespace qorvfuzz {

//! The archive bytes of `count` members, each stored (not compressed) with its CRC.
std::string StoredZip(const std::string names[], const std::string datas[], int count);

} // namespace qorvfuzz
