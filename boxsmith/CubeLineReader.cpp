/*
 * Reads ten numbers and a colour word from a line into one record that is kept between calls.
 * Reading stops at the first field that is lacking, and fields not reached keep the values they
 * had before.
 */
#include "CubeLineReader.h"

#include <cstdlib>
#include <stdexcept>

namespace boxsmith {

// A locale of its own keeps "." as the decimal point whatever locale the program sets.
CubeLineReader::CubeLineReader() : cLocale_(newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (cLocale_ == nullptr)
        throw std::runtime_error("cannot make the C locale");
}

CubeLineReader::~CubeLineReader() {
    freelocale(cLocale_);
}

const CubeRecord &CubeLineReader::read(const std::string &line) {
    float *const numbers[] = {&record_.width,   &record_.height, &record_.depth,   &record_.x,
                              &record_.y,       &record_.z,      &record_.rotateX, &record_.rotateY,
                              &record_.rotateZ, &record_.scale};
    fieldsRead_ = 0;
    const char *p = line.c_str();
    for (float *number : numbers) {
        char *end = nullptr;
        // strtof skips leading white space itself; reading straight into a float avoids the
        // double rounding of going through a double.
        float value = strtof_l(p, &end, cLocale_);
        // For "1 2 red" the third number fails at "red": width and height are new, the colour
        // stays as it was, and fieldsRead_ is 2.
        if (end == p)
            return record_;
        *number = value;
        p = end;
        ++fieldsRead_;
    }
    while (*p != '\0' && IsSpace(*p))
        ++p;
    const char *word = p;
    while (*p != '\0' && !IsSpace(*p))
        ++p;
    if (p == word)
        return record_;
    record_.colour.assign(word, p);
    ++fieldsRead_;
    return record_;
}

} // namespace boxsmith
