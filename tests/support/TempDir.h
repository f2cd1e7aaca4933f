#pragma once
#include <string>

namespace qorvtest {

//! A fresh folder under $TMPDIR (else /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    //! Absolute path without a trailing "/".
    const std::string &path() const { return path_; }
    //! path() + "/" + name.
    std::string file(const std::string &name) const;
    //! Writes bytes into path()/name (folders below are made); throws on failure.
    std::string write(const std::string &name, const std::string &bytes) const;
    //! Reads a whole file; throws when it cannot be opened.
    static std::string read(const std::string &path);

private:
    std::string path_;
};

} // namespace qorvtest
