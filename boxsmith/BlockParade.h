#pragma once
#include "CubeLineReader.h"
#include "CubeModel.h"
#include "ModelWriter.h"

#include <cstdio>
#include <string>

namespace boxsmith {

//! Runs through a cube list and writes every model it names.
//!
//! Line rules: a line whose first character is "#" is skipped; any other "#" cuts the line;
//! a line that begins with "file" is a model line (its second word names the following cubes);
//! a line that begins with a digit, "+", "-" or "." is a cube line; every other line is skipped.
//! Cubes before the first model line belong to the first model.
class BlockParade {
public:
    //! Messages go to console.
    explicit BlockParade(std::FILE *console);

    //! Reads the list at listPath and writes the models into the current folder.
    //! Returns the exit code: 1 when the list cannot be read, a file could not be written or
    //! cubes had no name to be written under; else 0.
    int run(const std::string &listPath = "blockparade.txt");

private:
    void handleLine(const std::string &line, int lineNumber);
    void handleModelLine(const std::string &line);
    void handleCubeLine(const std::string &line, int lineNumber);
    //! Writes the current model under the current name and starts an empty one.
    void finishModel();

    std::FILE *console_;
    ModelWriter writer_;
    CubeLineReader reader_;
    CubeModel model_;
    std::string name_;
    bool modelLineSeen_ = false;
    bool failed_ = false;
};

} // namespace boxsmith
