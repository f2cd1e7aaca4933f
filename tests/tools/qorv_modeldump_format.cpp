/*
 * Builds the dump from small text helpers for numbers, mesh extents and joint positions, which
 * DumpModel joins into lines. The mesh lines start from the files the description names and look
 * up the loaded mesh and its preload flag under the same key, so a named file without a mesh still
 * gets a line. The model is only read here, and its meshes stay owned elsewhere.
 */
#include "qorv_modeldump_format.h"

#include <cstdio>
#include <string>

#include <irrlicht.h>

#include "character/Model.h"

namespace qorvtest {

namespace {

// Seven significant digits hide the noise of a float widened to double: 0.1f prints as 0.1, not
// 0.1000000015.
std::string Number(double value) {
    char text[64];
    // The mirrored x of a loader gives -0: one spelling for zero.
    std::snprintf(text, sizeof text, "%.7g", value == 0.0 ? 0.0 : value);
    return text;
}

// Walks the vertices of every buffer instead of asking the mesh for its stored box. A null mesh
// gives "null" and a mesh without vertices gives its type and "empty", so the two cases stay apart
// in the dump.
std::string Box(irr::scene::IAnimatedMesh *mesh) {
    if (!mesh)
        return "null";
    bool any = false;
    irr::core::aabbox3df box;
    for (irr::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        irr::scene::IMeshBuffer *buffer = mesh->getMeshBuffer(b);
        for (irr::u32 v = 0; v < buffer->getVertexCount(); ++v) {
            // The first vertex must reset the box, because a default aabbox3df already spans -1 to
            // 1. Without this, a mesh reaching from 2 to 5 would print as -1 to 5.
            if (any) {
                box.addInternalPoint(buffer->getPosition(v));
            } else {
                box.reset(buffer->getPosition(v));
                any = true;
            }
        }
    }
    // Every mesh type other than skinned prints as "static".
    std::string text = mesh->getMeshType() == irr::scene::EAMT_SKINNED ? "skinned" : "static";
    if (!any)
        return text + " empty";
    const irr::core::vector3df &a = box.MinEdge;
    const irr::core::vector3df &b = box.MaxEdge;
    return text + " " + Number(a.X) + " " + Number(a.Y) + " " + Number(a.Z) + " " + Number(b.X) +
           " " + Number(b.Y) + " " + Number(b.Z);
}

std::string Position(const qorv::JointData &joint) {
    return Number(joint.mx) + " " + Number(joint.my) + " " + Number(joint.mz);
}

} // namespace

void DumpModel(qorv::Model &model, int openResult, std::ostream &out) {
    const qorv::ModelDescription &d = model.description;
    // Mesh paths after the folder they were read against.
    const std::string folder = [&]() {
        // An archive's folder takes precedence over the file name. Otherwise the folder keeps its
        // last slash, so "models/a.x" gives "models/", and a name without a slash gives an empty
        // folder.
        if (!model.archiveFolder.empty())
            return model.archiveFolder;
        const std::size_t slash = model.fileName.find_last_of("/\\");
        return slash == std::string::npos ? std::string() : model.fileName.substr(0, slash + 1);
    }();
    // A path outside the folder is printed whole. An empty folder matches every path and cuts
    // nothing.
    const auto relative = [&](const std::string &path) {
        return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
    };

    out << "file " << model.fileName << "\n";
    out << "result " << openResult << "\n";
    out << "kind " << model.GetKind() << "\n";
    out << "version " << d.version << "\n";
    out << "tPose " << (model.tPose ? 1 : 0) << "\n";
    out << "transparentAlphaChannel " << (model.transparentAlphaChannel ? 1 : 0) << "\n";
    out << "gestureType " << static_cast<int>(d.gestureType) << "\n";
    out << "faceAnimation " << d.faceAnimation << "\n";
    out << "lipsyncObject " << d.lipsyncObject << "\n";
    out << "blinkObject " << d.blinkObject << "\n";
    out << "defaultVoice " << d.defaultVoice << "\n";
    out << "justCast " << d.justCast << "\n";
    for (const auto &entry : d.parameters)
        out << "parameter " << entry.first << " " << Number(entry.second) << "\n";
    for (const auto &entry : d.animationTypes)
        out << "animationType " << entry.first << " " << entry.second << "\n";
    for (const auto &entry : d.expressions) {
        out << "expression " << entry.first;
        // The values are printed without their column names, so this order is part of the format.
        // A missing column prints "?", which keeps it distinct from a stored 0.
        for (const char *column :
             {"mouth_close", "mouth_open", "eye_close", "eye_open", "eyebrow", "ear"}) {
            const auto found = entry.second.find(column);
            out << " "
                << (found == entry.second.end() ? std::string("?") : std::to_string(found->second));
        }
        out << "\n";
    }
    for (const auto &entry : d.pivots)
        out << "pivot " << entry.first << " " << Position(entry.second) << "\n";
    for (const auto &entry : d.translates)
        out << "translate " << entry.first << " " << Position(entry.second) << "\n";
    for (const auto &entry : model.nodeNames)
        out << "nodeName " << entry.first << " " << entry.second << "\n";
    for (const auto &entry : d.meshFiles) {
        // Lookups use find, since indexing with a missing key would add an entry to the model
        // being dumped.
        const auto mesh = model.meshes.find(entry.first);
        const auto preloaded = model.meshPreloaded.find(entry.first);
        out << "mesh " << entry.first << " " << relative(entry.second) << " preloaded "
            << (preloaded != model.meshPreloaded.end() && preloaded->second ? 1 : 0) << " "
            << Box(mesh != model.meshes.end() ? mesh->second : nullptr) << "\n";
    }
    for (const auto &entry : d.meshFileLists) {
        const auto group = model.meshGroups.find(entry.first);
        const auto flags = model.meshGroupPreloaded.find(entry.first);
        // The index pairs a file with its mesh and flag, but the three lists may differ in length.
        // With three files and two meshes and flags, index 2 prints "preloaded 0 null".
        for (std::size_t i = 0; i < entry.second.size(); ++i) {
            irr::scene::IAnimatedMesh *mesh = nullptr;
            if (group != model.meshGroups.end() && i < group->second.size())
                mesh = group->second[i];
            // The end test has to come first, as flags may not be dereferenced when the key is
            // missing.
            const bool preloaded = flags != model.meshGroupPreloaded.end() &&
                                   i < flags->second.size() && flags->second[i];
            out << "group " << entry.first << " " << i << " " << relative(entry.second[i])
                << " preloaded " << (preloaded ? 1 : 0) << " " << Box(mesh) << "\n";
        }
    }
}

} // namespace qorvtest
