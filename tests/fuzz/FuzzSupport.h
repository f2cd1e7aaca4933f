#pragma once
// Helpers shared by the fuzz targets: a private folder for files a reader needs, whole-file
// reading and writing, UTF-8 decoding and the source tree's fixtures.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvfuzz {

//! A folder of this process, made at the first call inside the engine's temporary folder
//! (under $TMPDIR, else /tmp; removed at exit); ends in "/". scripts/fuzz.sh points TMPDIR into
//! build-fuzz/ and removes what a crashed run left there.
const std::string &PrivateFolder();

//! The whole file; empty when it cannot be read.
std::string ReadFile(const std::string &path);
//! Writes the bytes over the file; aborts when it cannot, since every later check would lie.
void WriteFile(const std::string &path, const std::uint8_t *data, std::size_t size);

//! UTF-8 bytes as wide text, ill-formed parts as U+FFFD.
std::wstring WideFromUtf8(const std::uint8_t *data, std::size_t size);
std::wstring WideFromUtf8(const std::string &bytes);

//! A file of the source tree, given relative to its root ("tests/Plover/data/stage.fil").
std::string SourceFile(const std::string &relative);

//! Writes the reason and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char *reason, const std::string &detail = std::string());

} // namespace qorvfuzz
