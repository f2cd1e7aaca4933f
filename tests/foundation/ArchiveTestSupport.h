#pragma once
// Shared set-up of the archive tests: a private folder, the engine log pointed into it, and
// small helpers to look at what unpacking left on disk.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TempDir.h"
#include "UnZip.h"
#include "UnZipTestAccess.h"
#include "ZipTestArchive.h"

namespace archivetest {

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    //! Writes archive bytes into the private folder; returns the path.
    std::string Archive(const std::string &name, const std::string &bytes) const;
    //! The engine log written since SetUp.
    std::string LogText() const;
    //! Number of times `text` occurs in the log.
    int LogCount(const std::string &text) const;
    //! A reader that unpacks into Extract() without sub-folder.
    qorv::UnZip &Reader();

    //! The extraction folder, ending in "/".
    const std::string &Extract() const { return extract_; }
    const qorvtest::TempDir &Temp() const { return tmp_; }

    qorvtest::TempDir tmp_;
    std::string extract_;
    std::unique_ptr<qorv::UnZip> reader_;
};

//! The start of the log line of a member that did not unpack.
extern const char *const kFailed;

//! A member with its name, bytes and compression method (8 deflated, 0 stored).
ziptest::Member M(const std::string &name, const std::string &data, std::uint16_t method = 8);

//! Number of times `needle` occurs in `text`.
int CountOf(const std::string &text, const std::string &needle);

//! Every file and folder under `root`, relative, folders ending in "/".
std::set<std::string> TreeOf(const std::string &root);

//! UTF-8 text to Shift-JIS bytes.
std::string Sjis(const std::string &utf8);

//! UTF-8 text to wide text, and back.
std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);

} // namespace archivetest
