/*
 * Puts a model's texts on disk, opening and closing the file anew for each step. The first step
 * empties the .obj and the later ones append, so their order is the order of the texts in the
 * file.
 */
#include "ModelWriter.h"

#include "Messages.h"

namespace boxsmith {

std::string ModelWriter::MaterialLibraryLine(const std::string &name) {
    // "out/parade" gives "mtllib parade.mtl".
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return "mtllib " + base + ".mtl\n";
}

bool ModelWriter::writeStep(const std::string &path, const char *mode, const std::string &text) {
    std::FILE *file = std::fopen(path.c_str(), mode);
    bool ok = file != nullptr;
    if (file != nullptr) {
        // A full disk or a device such as /dev/full shows up only in the write or the close.
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
            ok = false;
        if (std::fclose(file) != 0)
            ok = false;
    }
    if (!ok)
        std::fprintf(console_, kCannotWrite, path.c_str());
    return ok;
}

bool ModelWriter::write(const std::string &name, const CubeModel &model) {
    const std::string obj = name + ".obj";
    bool ok = writeStep(obj, "w", MaterialLibraryLine(name));
    // The call stands left of && so that it runs even after a failure; with ok first, it would be
    // skipped.
    ok = writeStep(obj, "a", model.vertexText()) && ok;
    ok = writeStep(obj, "a", model.normalText()) && ok;
    ok = writeStep(obj, "a", model.faceText()) && ok;
    ok = writeStep(name + ".mtl", "w", model.materialText()) && ok;
    return ok;
}

} // namespace boxsmith
