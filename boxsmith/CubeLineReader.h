#pragma once
#include "CubeRecord.h"

#include <locale.h>
#include <string>

namespace boxsmith {

//! Reads cube lines into a record that carries over from line to line: a line that ends early
//! (at the first field that does not read) keeps the earlier values of the fields it lacks.
//! The first record is all zero with colour "000000".
class CubeLineReader {
public:
    CubeLineReader();
    ~CubeLineReader();
    CubeLineReader(const CubeLineReader &) = delete;
    CubeLineReader &operator=(const CubeLineReader &) = delete;

    //! Reads "w h d x y z rx ry rz scale colour" from the line and returns the updated record.
    //! Numbers are read independently of any locale; CR and the other C white space separate.
    const CubeRecord &read(const std::string &line);

    //! The number of fields the last read took (0 to 11).
    int fieldsRead() const { return fieldsRead_; }

private:
    locale_t cLocale_;
    CubeRecord record_;
    int fieldsRead_ = 0;
};

//! True for the white space of the C locale (space, \t, \n, \v, \f, \r).
inline bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace boxsmith
