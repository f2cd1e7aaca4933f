#pragma once
// UrlHistory: what the Open URL dialog checks and remembers. The last URLs (at most ten) come
// from urllog.dat in the program's settings folder: one a line, UTF-8 with CR LF, the most
// recently typed first. A line that is not valid UTF-8 (an older file) is read as CP932.
#include <string>
#include <vector>

namespace qorvpl {

//! Whether `text` names a URL of a scheme this system knows: letters, digits, "+", "." and "-"
//! after a first letter, then ":".
bool IsUrl(const std::wstring &text);

class UrlHistory {
public:
    //! The most URLs kept.
    static constexpr std::size_t kLimit = 10;

    explicit UrlHistory(const std::string &path);

    //! Reads the file: blank lines and those that do not begin with "http" are skipped, and
    //! reading stops once ten lines have been read. A missing file leaves the list empty.
    void Load();
    const std::vector<std::wstring> &Entries() const { return m_entries; }

    enum class Result { Accepted, NotAUrl, CannotWrite };
    //! The OK of the dialog: `text` must begin with exactly "http" and be a URL. The file is then
    //! written anew: a typed text (`picked` < 0) first, followed by the first nine entries; a
    //! picked entry leaves the first ten in their order. CannotWrite: nothing changed.
    Result Accept(const std::wstring &text, int picked);

private:
    std::string m_path;
    std::vector<std::wstring> m_entries;
};

} // namespace qorvpl
