// Raw opens the check refuses, and their safe forms it passes.
#include <fcntl.h>

void Reads(const char *path, const std::string &name) {
    int fd = open(path, O_RDONLY);
    std::FILE *file = std::fopen(path, "rb");
    std::ifstream in(name, std::ios::binary);
    avformat_open_input(&format, path, nullptr, nullptr);
    texture = driver->getTexture(path);
    std::ifstream later;
    later.open(name);
    FT_New_Face(library, path, 0, &face);

    int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int made = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    std::FILE *out = std::fopen(path, "wb");
    std::ifstream checked;
    qorv::platform::OpenReadStream(checked, name, std::ios::binary);
    avformat_open_input(&format, "", found, &options);
    // fopen(path, "rb") in a comment, and "open(path)" in a text, are no calls.
    const char *said = "std::ifstream in(path); open(path, O_RDONLY)";
}
