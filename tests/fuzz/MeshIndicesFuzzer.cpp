// The mesh helper's check of a mesh file's indices on one input, its first byte choosing the
// name it is read under ('o' an OBJ, anything else a name of no text format, so that the binary
// formats are known by their bytes). Besides crashes it stops on words that are not one line of
// printable text, and on an OBJ's fault that names a line past the file's last.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "scene/MeshIndices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool obj = data[0] == 'o';
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::string fault = qorv::MeshIndexFault(obj ? "mesh.obj" : "mesh.bin", bytes);
    if (fault.size() > 512)
        qorvfuzz::Fail("words longer than a line", fault.substr(0, 512));
    for (char c : fault) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            qorvfuzz::Fail("words that are not printable text", fault);
    }
    if (obj && !fault.empty()) {
        std::size_t lines = 1;
        for (char c : bytes)
            lines += c == '\n' ? 1 : 0;
        if (fault.compare(0, 5, "line ") != 0 || std::stoul(fault.substr(5)) > lines ||
            std::stoul(fault.substr(5)) == 0)
            qorvfuzz::Fail("an OBJ's fault names no line of it", fault);
    }
    return 0;
}
