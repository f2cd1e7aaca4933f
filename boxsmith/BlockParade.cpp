/*
 * Turns a text list into model files, one line at a time. Cubes gather in one model until a later
 * model line or the end of the list, when the model is written under the current name and replaced
 * by an empty one. A failed write or unnamed cubes set a flag that lasts for the run, so later
 * models are still tried before the exit code reports it.
 */
#include "BlockParade.h"

#include "Messages.h"

#include <memory>

namespace boxsmith {

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

//! The whole file, or false when it cannot be opened or read (a folder opens but does not read).
bool ReadWholeFile(const std::string &path, std::string &bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, n);
    // fread returns 0 both at the end and on an error, so only ferror tells a full read from a
    // broken one.
    return std::ferror(file.get()) == 0;
}

//! The word that starts at or after pos (C white space separates), and pos moved past it.
std::string NextWord(const std::string &text, size_t &pos) {
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

} // namespace

BlockParade::BlockParade(std::FILE *console) : console_(console), writer_(console) {}

int BlockParade::run(const std::string &listPath) {
    std::string list;
    if (!ReadWholeFile(listPath, list)) {
        std::fputs(kListMissing, console_);
        return 1;
    }
    int lineNumber = 0;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        handleLine(list.substr(start, end - start), ++lineNumber);
        start = end + 1;
    }
    finishModel();
    return failed_ ? 1 : 0;
}

void BlockParade::handleLine(const std::string &line, int lineNumber) {
    if (line.empty() || line[0] == '#')
        return;
    // The cut text keeps at least one character, since a leading "#" has returned already; cut[0]
    // below depends on this.
    const std::string cut = line.substr(0, line.find('#'));
    if (cut.compare(0, 4, "file") == 0) {
        handleModelLine(cut);
        return;
    }
    const char first = cut[0];
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.')
        handleCubeLine(cut, lineNumber);
}

void BlockParade::handleModelLine(const std::string &line) {
    // The first model line writes nothing, so cubes read before it stay in the model it names.
    if (modelLineSeen_)
        finishModel();
    modelLineSeen_ = true;
    size_t pos = 0;
    NextWord(line, pos);
    std::string name = NextWord(line, pos);
    if (name.empty())
        return; // "file" alone keeps the name the cubes are written under
    for (char &c : name)
        if (c == '\\')
            c = '/';
    name_ = name;
}

void BlockParade::handleCubeLine(const std::string &line, int lineNumber) {
    const CubeRecord &cube = reader_.read(line);
    if (!model_.addCube(cube))
        std::fprintf(console_, kUnreadColour, lineNumber, cube.colour.c_str());
}

void BlockParade::finishModel() {
    if (name_.empty()) {
        if (model_.cubeCount() > 0) {
            std::fprintf(console_, kUnnamedCubes, model_.cubeCount());
            failed_ = true;
        }
    } else if (!writer_.write(name_, model_)) {
        failed_ = true;
    }
    model_ = CubeModel();
}

} // namespace boxsmith
