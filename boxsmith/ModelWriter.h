#pragma once
#include "CubeModel.h"

#include <cstdio>
#include <string>

namespace boxsmith {

//! Writes a model as NAME.obj and NAME.mtl in the current folder (NAME may hold folders).
//! NAME.obj is made in four steps (material-library line, then the vertex, normal and face texts
//! appended one by one); a step that fails to open, write or close prints one message naming
//! the file and the later steps still run.
class ModelWriter {
public:
    //! Messages go to console.
    explicit ModelWriter(std::FILE *console) : console_(console) {}

    //! False when any step failed.
    bool write(const std::string &name, const CubeModel &model);

    //! The material-library line of NAME.obj: it names NAME.mtl as seen from NAME.obj's own
    //! folder, where readers of the format look for it.
    static std::string MaterialLibraryLine(const std::string &name);

private:
    bool writeStep(const std::string &path, const char *mode, const std::string &text);
    std::FILE *console_;
};

} // namespace boxsmith
