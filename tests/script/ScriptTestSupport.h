#pragma once
// Helpers of the parser tests: the engine log pointed at a private folder, read back as lines.
#include <string>
#include <vector>

#include "TempDir.h"
#include "foundation/Log.h"

namespace qorvtest {

//! While it lives, the engine log writes every level into a private folder in the given
//! language; the destructor turns the log off again.
class ParserLogCapture {
public:
    explicit ParserLogCapture(qorv::E_LANGUAGE_SETTING mode = qorv::E_LANGUAGE_ENGLISH);
    ~ParserLogCapture();
    ParserLogCapture(const ParserLogCapture &) = delete;
    ParserLogCapture &operator=(const ParserLogCapture &) = delete;

    //! The lines written since construction or the last Clear, heads cut ("[LEVEL  ] text").
    std::vector<std::string> Lines() const;
    //! The log file's bytes as written.
    std::string Bytes() const;
    //! Empties the log file.
    void Clear();

private:
    TempDir dir_;
};

} // namespace qorvtest
