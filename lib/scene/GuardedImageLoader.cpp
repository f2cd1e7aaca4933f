#include "scene/GuardedImageLoader.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "foundation/LoadAhead.h"
#include "foundation/Log.h"
#include "platform/PictureDecoder.h"

namespace qorv {

namespace {

constexpr int kLevelError = 1;

// The largest file read: the largest picture as uncompressed 32-bit pixels, and room for
// headers and palettes.
constexpr long kLargestFile = static_cast<long>(platform::kLargestPictureArea * 4 + (1 << 20));

std::mutex g_refusedLock;
std::set<std::string> g_refused;
// Counts refusals, so that a caller sees whether its own load was refused.
std::atomic<unsigned long> g_refusals{0};

void Remember(const irr::io::path &name, bool refused) {
    const std::string key(name.c_str());
    std::lock_guard<std::mutex> lock(g_refusedLock);
    if (refused) {
        g_refused.insert(key);
    } else {
        g_refused.erase(key);
    }
}

bool EndsWithTga(const irr::io::path &name) {
    const std::size_t size = name.size();
    if (size < 4) {
        return false;
    }
    const char *tail = name.c_str() + size - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 't' && (tail[2] | 0x20) == 'g' &&
           (tail[3] | 0x20) == 'a';
}

// A picture file of `size` bytes decoded, its bytes given by `read`; why it is refused, or
// empty.
template <class Read>
std::string Decode(long size, const char *name, Read read, platform::Picture &picture) {
    if (size <= 0) {
        return "empty file";
    }
    if (size > kLargestFile) {
        return "file too large";
    }
    try {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        if (!read(bytes.data())) {
            return "cannot be read";
        }
        const platform::PictureFormat format =
            platform::SniffPictureFormat(bytes.data(), bytes.size(), EndsWithTga(name));
        return platform::DecodePicture(format, bytes.data(), bytes.size(), picture);
    } catch (const std::bad_alloc &) {
        return "out of memory";
    }
}

// What a read ahead of the line hands the line's loadImage: the picture, or why it is refused.
struct PreparedPicture {
    platform::Picture picture;
    std::string why;
};

} // namespace

long long GuardedPictureWeight(const std::string &path, const std::string &) {
    // A PNG tells its size in pixels in its first chunk: a small file may decode to a large
    // picture. Any other picture counts by its file's size.
    unsigned char head[24] = {};
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (in && static_cast<long long>(in.tellg()) > static_cast<long long>(kLargestFile)) {
        return 0; // refused at a look at its size
    }
    in.seekg(0);
    in.read(reinterpret_cast<char *>(head), sizeof head);
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (in.gcount() != static_cast<std::streamsize>(sizeof head) ||
        std::memcmp(head, kSignature, sizeof kSignature) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0) {
        return -1;
    }
    auto be32 = [&head](int at) {
        return (static_cast<long long>(head[at]) << 24) | (head[at + 1] << 16) |
               (head[at + 2] << 8) | head[at + 3];
    };
    return be32(16) * be32(20) * 4;
}

LoadAhead::Work GuardedPictureRead(irr::scene::ISceneManager *) {
    return [](const std::string &path, const std::string &,
              const std::atomic<bool> &) -> LoadAhead::Result {
        std::ifstream in(path, std::ios::binary);
        in.seekg(0, std::ios::end);
        const std::streamoff end = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        if (end < 0 || end > static_cast<std::streamoff>(kLargestFile) + 1) {
            return nullptr; // read by its line, which tells what is wrong
        }
        const long size = static_cast<long>(end);
        std::shared_ptr<PreparedPicture> prepared = std::make_shared<PreparedPicture>();
        prepared->why = Decode(
            size, path.c_str(),
            [&in, size](unsigned char *out) {
                in.seekg(0);
                in.read(reinterpret_cast<char *>(out), size);
                return in.gcount() == size;
            },
            prepared->picture);
        return prepared;
    };
}

GuardedImageLoader::GuardedImageLoader(irr::video::IVideoDriver *driver) : m_driver(driver) {}

bool GuardedImageLoader::isALoadableFileExtension(const irr::io::path &) const {
    return true;
}

bool GuardedImageLoader::isALoadableFileFormat(irr::io::IReadFile *) const {
    return true;
}

irr::video::IImage *GuardedImageLoader::loadImage(irr::io::IReadFile *file) const {
    if (file == nullptr || m_driver == nullptr) {
        return nullptr;
    }
    const irr::io::path &name = file->getFileName();
    std::string why;
    platform::Picture picture;
    if (std::shared_ptr<PreparedPicture> prepared =
            LoadAhead::Take<PreparedPicture>(kGuardedPictureRead, name.c_str())) {
        // Decoded ahead of the line, from the same file as it is now.
        picture = std::move(prepared->picture);
        why = prepared->why;
    } else {
        const long size = file->getSize();
        why = Decode(
            size, name.c_str(),
            [file, size](unsigned char *out) {
                file->seek(0);
                return file->read(out, static_cast<irr::u32>(size)) == size;
            },
            picture);
    }
    irr::video::IImage *image = nullptr;
    if (why.empty()) {
        // The image takes the decoded block over (and frees it): a picture of 256 MB costs
        // 256 MB, not twice that and a copy.
        const irr::core::dimension2du dimension(picture.width, picture.height);
        unsigned char *pixels = picture.argb.release();
        image =
            m_driver->createImageFromData(irr::video::ECF_A8R8G8B8, dimension, pixels, true, true);
        if (image == nullptr) {
            delete[] pixels;
            why = "out of memory";
        } else if (image->getPitch() != picture.width * 4) {
            image->drop();
            image = nullptr;
            why = "out of memory";
        }
    }
    if (!why.empty()) {
        Log(__FILE__, __LINE__)(kLevelError, "Picture: The image is refused (%s). [%s]",
                                why.c_str(), name.c_str());
        // A placeholder ends the driver's search: its own loaders never see the file.
        image = m_driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(1, 1));
        if (image != nullptr) {
            image->setPixel(0, 0, irr::video::SColor(255, 255, 255, 255));
        }
        ++g_refusals;
    }
    Remember(name, !why.empty());
    return image;
}

bool GuardedImageLoader::WasRefused(const irr::io::path &name) {
    std::lock_guard<std::mutex> lock(g_refusedLock);
    return g_refused.count(std::string(name.c_str())) != 0;
}

void InstallGuardedImageLoader(irr::video::IVideoDriver *driver) {
    if (driver == nullptr) {
        return;
    }
    for (irr::u32 i = 0; i < driver->getImageLoaderCount(); ++i) {
        if (dynamic_cast<GuardedImageLoader *>(driver->getImageLoader(i)) != nullptr) {
            return;
        }
    }
    GuardedImageLoader *loader = new GuardedImageLoader(driver);
    driver->addExternalImageLoader(loader);
    loader->drop();
}

namespace {

// The texture a driver call gave, unless the guarded loader refused its file: a placeholder
// made by this call leaves the driver again; one cached by an earlier load (a model may still
// show it) stays.
irr::video::ITexture *Checked(irr::video::IVideoDriver *driver, irr::video::ITexture *texture,
                              unsigned long refusalsBefore, bool *refused) {
    if (refused != nullptr) {
        *refused = false;
    }
    if (texture == nullptr || !GuardedImageLoader::WasRefused(texture->getName().getPath())) {
        return texture;
    }
    if (refused != nullptr) {
        *refused = true;
    }
    if (g_refusals != refusalsBefore) {
        driver->removeTexture(texture);
    }
    return nullptr;
}

} // namespace

irr::video::ITexture *LoadGuardedTexture(irr::video::IVideoDriver *driver,
                                         const irr::io::path &path, bool *refused) {
    if (driver == nullptr) {
        return nullptr;
    }
    InstallGuardedImageLoader(driver);
    const unsigned long before = g_refusals;
    irr::video::ITexture *texture = nullptr;
    try {
        texture = driver->getTexture(path);
    } catch (const std::bad_alloc &) {
        texture = nullptr;
    }
    return Checked(driver, texture, before, refused);
}

irr::video::ITexture *LoadGuardedTexture(irr::video::IVideoDriver *driver, irr::io::IReadFile *file,
                                         bool *refused) {
    if (driver == nullptr || file == nullptr) {
        return nullptr;
    }
    InstallGuardedImageLoader(driver);
    const unsigned long before = g_refusals;
    irr::video::ITexture *texture = nullptr;
    try {
        texture = driver->getTexture(file);
    } catch (const std::bad_alloc &) {
        texture = nullptr;
    }
    return Checked(driver, texture, before, refused);
}

} // namespace qorv
