#pragma once
// Profile (ini) files read and written as the engine's callers expect of the original platform's
// profile functions: sections and keys without regard to ASCII case, defaults for what is
// missing, comments and unknown lines kept byte for byte on writing.
#include <cstddef>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

class ProfileFile {
public:
    //! How the file's text is stored; a written file keeps it (and its byte-order mark).
    enum E_PROFILE_ENCODING {
        E_PROFILE_UTF8,     //!< UTF-8 without byte-order mark (also every new file)
        E_PROFILE_UTF8_BOM, //!< UTF-8 with byte-order mark
        E_PROFILE_UTF16LE,  //!< UTF-16 little endian with byte-order mark
        E_PROFILE_CP932     //!< Shift-JIS (code page 932): neither of the above
    };

    ProfileFile();

    //! The largest file Load reads: settings files are small, and one past this is no settings
    //! file (a mistake, or bytes planted to hold the program).
    static constexpr std::size_t kSizeLimit = 1u << 20;

    //! Reads and parses the file at an engine path (through the path layer). False when the file
    //! cannot be read: the profile is then empty, every read gives its default, and a write
    //! creates the file. A file larger than kSizeLimit is not read (TooLarge), and a write
    //! leaves it as it is.
    bool Load(const std::wstring &path);
    //! True when the last Load or write found the file larger than kSizeLimit.
    bool TooLarge() const { return tooLarge_; }
    //! Parses file contents given as bytes; the profile is bound to no file.
    void LoadBytes(const std::string &bytes);

    //! True when the last Load found and read the file.
    bool FileFound() const { return found_; }
    E_PROFILE_ENCODING Encoding() const { return encoding_; }

    //! The value of a key of a section (first section of that name, first key in it), or null.
    const std::wstring *Find(const std::wstring &section, const std::wstring &key) const;

    //! The value, or `defaultValue` when the section or the key is missing; the whole text.
    std::wstring GetString(const std::wstring &section, const std::wstring &key,
                           const std::wstring &defaultValue) const;
    //! As the platform's string reader with a buffer of `bufferSize` characters: the value (or
    //! the default) cut to bufferSize - 1 characters; returns the length of what was stored.
    std::size_t GetString(const std::wstring &section, const std::wstring &key,
                          const std::wstring &defaultValue, std::wstring &result,
                          std::size_t bufferSize) const;
    //! Leading decimal digits of the value with an optional sign (none gives 0); the default when
    //! the key is missing.
    int GetInt(const std::wstring &section, const std::wstring &key, int defaultValue) const;

    //! Sets a key and saves the file at once, starting from the file as it is now (read again);
    //! without a file (LoadBytes) only the contents change: the first occurrence's value is
    //! replaced in place, a new key goes after the last key of its section, a new section at the
    //! end; every other line stays as it was. The file is replaced whole (temporary file in the
    //! same folder, then rename). False, leaving the old file, when the file cannot be written or a
    //! text cannot be stored (a line break anywhere, "]" in a section, "=" in a key, an empty
    //! section or key).
    bool WriteString(const std::wstring &section, const std::wstring &key,
                     const std::wstring &value);

    //! The bytes the file holds (or would hold) with the current contents.
    std::string Bytes() const;

private:
    struct Line {
        std::string raw;   // bytes of the line, without its line end
        std::string end;   // bytes of its line end ("" for a last line without one)
        std::wstring text; // decoded text of raw
    };
    struct Key {
        std::wstring name;
        std::wstring value;
    };
    struct Section {
        std::wstring name;
        std::size_t headerLine = 0;
        std::size_t lastKeyLine = 0;                   // headerLine while the section holds no key
        std::vector<std::pair<Key, std::size_t>> keys; // with their line numbers
    };

    void Parse(const std::string &bytes);
    void BuildIndex();
    const Section *FindSection(const std::wstring &name) const;
    std::string Encode(const std::wstring &text) const;
    std::string LineEnd() const;
    bool Save(E_PROFILE_ENCODING encoding, const std::vector<Line> &lines) const;
    static std::string Serialize(E_PROFILE_ENCODING encoding, const std::vector<Line> &lines);

    std::string path_; // system path; empty when bound to no file
    bool found_ = false;
    bool tooLarge_ = false;
    E_PROFILE_ENCODING encoding_ = E_PROFILE_UTF8;
    std::vector<Line> lines_;
    std::vector<Section> sections_;
};

//! One-call forms that read the file afresh each time, as the platform's profile functions do.
std::size_t GetProfileString(const std::wstring &path, const std::wstring &section,
                             const std::wstring &key, const std::wstring &defaultValue,
                             std::wstring &result, std::size_t bufferSize);
int GetProfileInt(const std::wstring &path, const std::wstring &section, const std::wstring &key,
                  int defaultValue);
bool WriteProfileString(const std::wstring &path, const std::wstring &section,
                        const std::wstring &key, const std::wstring &value);

} // namespace platform
} // namespace qorv
