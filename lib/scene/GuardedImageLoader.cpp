#include "scene/GuardedImageLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ConfigData.h"
#include "foundation/LoadAhead.h"
#include "foundation/Log.h"
#include "foundation/LogQuiet.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvImage.h"
#include "foundation/TextEncoding.h"
#include "foundation/archive/ZipRecords.h"
#include "platform/PathLayer.h"
#include "platform/PictureDecoder.h"
#include "platform/ReadOpen.h"
#include "scene/DescriptorReadFile.h"
#include "scene/PictureTiles.h"
#include "scene/SceneArchive.h"
#include "UnZip.h"
#include "foundation/archive/ZipListing.h"

namespace qorv {

namespace {

constexpr int kLevelError = 1;

// The largest file read: the largest picture as uncompressed 32-bit pixels, and room for
// headers and palettes.
constexpr long kLargestFile = static_cast<long>(platform::kLargestPictureArea * 4 + (1 << 20));

// Set while a mesh's texture is loaded (MeshTexture): the picture is shrunk to one texture.
thread_local bool t_forMesh = false;

std::mutex g_refusedLock;
std::set<std::string> g_refused;
// Counts refusals, so that a caller sees whether its own load was refused.
std::atomic<unsigned long> g_refusals{0};

// The size each picture file had, by the name the driver gives its texture: a driver that
// makes textures of sides that are powers of two (Burning's) gives that as the texture's own.
std::map<std::string, irr::core::dimension2du> g_pictureSizes;

void Remember(const irr::io::path &name, bool refused) {
    const std::string key(name.c_str());
    std::lock_guard<std::mutex> lock(g_refusedLock);
    if (refused) {
        g_refused.insert(key);
        g_pictureSizes.erase(key);
    } else {
        g_refused.erase(key);
    }
}

void RememberSize(const irr::io::path &name, const irr::core::dimension2du &size) {
    std::lock_guard<std::mutex> lock(g_refusedLock);
    g_pictureSizes[std::string(name.c_str())] = size;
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

// The refusal of a name that is no file (a folder, a FIFO): its open told it already.
const char *const kToldAtOpen = "told at its open";

// Why a picture file of `size` bytes is refused before it is read, or empty.
const char *SizeRefusal(long long size) {
    if (size <= 0) {
        return "empty file";
    }
    return size > kLargestFile ? "file too large" : "";
}

// A picture file's bytes, held already, decoded; why it is refused, or empty. A decode no
// longer wanted (`cancelled`) gives up within a row.
std::string Decode(const unsigned char *bytes, std::size_t size, const char *name,
                   platform::Picture &picture, const std::atomic<bool> *cancelled = nullptr) {
    const std::string refusal = SizeRefusal(static_cast<long long>(size));
    if (!refusal.empty()) {
        return refusal;
    }
    try {
        const platform::PictureFormat format =
            platform::SniffPictureFormat(bytes, size, EndsWithTga(name));
        return platform::DecodePicture(format, bytes, size, picture, cancelled);
    } catch (const std::bad_alloc &) {
        return "out of memory";
    }
}

// The same for a picture file of `size` bytes that `read` gives.
template <class Read>
std::string Decode(long size, const char *name, Read read, platform::Picture &picture,
                   const std::atomic<bool> *cancelled = nullptr) {
    const std::string refusal = SizeRefusal(size);
    if (!refusal.empty()) {
        return refusal;
    }
    try {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        if (!read(bytes.data())) {
            return "cannot be read";
        }
        return Decode(bytes.data(), bytes.size(), name, picture, cancelled);
    } catch (const std::bad_alloc &) {
        return "out of memory";
    }
}

// What a read ahead of the line hands the line's loadImage: the picture, or why it is refused.
struct PreparedPicture {
    platform::Picture picture;
    std::string why;
    irr::io::path member; // an archive's: the member it is, as the archive names it
};

// What a read ahead hands the line for a picture too big for a frame to make its texture: its
// tiles, made on the drawing thread while the line is held.
constexpr const char *kPictureTilesRead = "picture tiles";

// The tiles of a picture decoded ahead that wants them (named after `name`, the name its
// texture would have), made by a step of the read (LoadAhead::Then) a few a frame; null for
// any other picture, or without a driver: the line then takes the picture as it is.
std::shared_ptr<PictureTiles> TilesOf(PreparedPicture &prepared, const std::string &name,
                                      irr::video::IVideoDriver *driver) {
    if (driver == nullptr || !prepared.why.empty() ||
        !PictureTiles::Wanted(prepared.picture.width, prepared.picture.height)) {
        return nullptr;
    }
    auto tiles = std::make_shared<PictureTiles>(name, std::move(prepared.picture));
    LoadAhead::Then([tiles, driver](std::chrono::steady_clock::time_point until) {
        // A driver that cannot make a tile ends the step: the line reads its file itself.
        return tiles->Make(driver, until) || tiles->Failed();
    });
    return tiles;
}

irr::video::IVideoDriver *DriverOf(irr::scene::ISceneManager *sceneManager) {
    return sceneManager != nullptr ? sceneManager->getVideoDriver() : nullptr;
}

// The picture file at `path` decoded as loadImage decodes it; null for a file too big to read
// (its line tells so) or a read no longer wanted.
std::shared_ptr<PreparedPicture> ReadPictureFile(const std::string &path,
                                                 const std::atomic<bool> &cancelled) {
    const platform::ReadDescriptor file(path);
    if (!file.IsOpen() || file.Size() > static_cast<long long>(kLargestFile) + 1) {
        return nullptr; // read by its line, which tells what is wrong
    }
    const long size = static_cast<long>(file.Size());
    std::shared_ptr<PreparedPicture> prepared = std::make_shared<PreparedPicture>();
    prepared->why = Decode(
        size, path.c_str(),
        [&file, size](unsigned char *out) {
            return file.ReadAt(0, out, static_cast<std::size_t>(size)) == size;
        },
        prepared->picture, &cancelled);
    return cancelled.load() ? nullptr : prepared;
}

// What decoding a picture makes, 4 bytes a pixel, as its head (its first `size` bytes) tells
// it; -1 when they do not tell, 0 for a size past the limits, which the decoder refuses at a
// look at the head (in the line's frame: there is nothing to read ahead).
long long HeadWeight(const unsigned char *head, std::size_t size, const char *name) {
    std::uint32_t width = 0, height = 0;
    if (!platform::PictureSizeOf(head, size, EndsWithTga(irr::io::path(name)), width, height)) {
        return -1;
    }
    if (!platform::IsAcceptablePictureSize(width, height)) {
        return 0;
    }
    return static_cast<long long>(width) * height * 4;
}

// Whether the data-file search hands the line a BMP copy in place of the file named so.
bool GetsBmpCopy(const std::string &name) {
    ConfigData *store = ConfigData::GetInstance();
    return HasExtensionA(name.c_str(), ".gif") && !(store != nullptr && store->GetReadOnlyMode());
}

} // namespace

namespace {

// What reading the picture file at `path` (named `name`) decodes, in bytes, as its head tells
// it: a small file (a plain JPEG, a run-length TGA) may decode to a large picture. -1 for one
// whose head says nothing (it counts by its file's size); 0 for one the loader refuses at a look
// at its size.
long long PictureFileWeight(const std::string &path, const std::string &name) {
    const platform::ReadDescriptor file(path);
    const long long size = file.IsOpen() ? file.Size() : -1;
    if (size > static_cast<long long>(kLargestFile)) {
        return 0;
    }
    // A JPEG's frame may follow its metadata: the head read is as long as a read ahead's least.
    std::vector<unsigned char> head(
        static_cast<std::size_t>(std::min<long long>(std::max(size, 0LL), LoadAhead::kLeastBytes)));
    const long long got = file.ReadAt(0, head.data(), head.size());
    const long long pixels =
        HeadWeight(head.data(), static_cast<std::size_t>(std::max(got, 0LL)), name.c_str());
    return pixels <= 0 ? pixels : std::max(pixels, size);
}

} // namespace

long long GuardedPictureWeight(const std::string &path, const std::string &name) {
    if (GetsBmpCopy(name) || IsArchiveFileA(name.c_str())) {
        return 0; // the line reads the copy or the member, which reads of their own make
    }
    return PictureFileWeight(path, name);
}

long long GuardedMeshPictureWeight(const std::string &path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0; // a member of an archive, or nothing: read by the line
    }
    const long long weight = PictureFileWeight(path, path);
    const long long counted = weight < 0 ? static_cast<long long>(info.st_size) : weight;
    return counted < LoadAhead::kLeastBytes ? 0 : counted;
}

namespace {

// The image of a decoded picture, or, with `why` (or when it cannot be made) a white 1x1
// placeholder and a log line naming the refused file.
irr::video::IImage *ImageOf(irr::video::IVideoDriver *driver, platform::Picture &picture,
                            std::string why, const irr::io::path &name) {
    irr::video::IImage *image = nullptr;
    if (why.empty()) {
        // The image takes the decoded block over (and frees it): a picture of 256 MB costs
        // 256 MB, not twice that and a copy.
        const irr::core::dimension2du dimension(picture.width, picture.height);
        unsigned char *pixels = picture.argb.release();
        image =
            driver->createImageFromData(irr::video::ECF_A8R8G8B8, dimension, pixels, true, true);
        if (image == nullptr) {
            delete[] pixels;
            why = "out of memory";
        } else if (image->getPitch() != picture.width * 4) {
            image->drop();
            image = nullptr;
            why = "out of memory";
        }
    }
    if (!why.empty() && why != kToldAtOpen) {
        Log(__FILE__, __LINE__)(kLevelError, "Picture: The image is refused (%s). [%s]",
                                why.c_str(), name.c_str());
    }
    if (!why.empty()) {
        // A placeholder ends the driver's search: its own loaders never see the file.
        image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(1, 1));
        if (image != nullptr) {
            image->setPixel(0, 0, irr::video::SColor(255, 255, 255, 255));
        }
        ++g_refusals;
    }
    Remember(name, !why.empty());
    return image;
}

// The picture member a mesh in an archive names, read through `fileSystem` (the read's own,
// the archive mounted in it) and decoded, or null when it is small or is refused (left to the
// line, which tells why).
std::shared_ptr<PreparedPicture> ReadPictureMember(irr::io::IFileSystem *fileSystem,
                                                   const std::string &name,
                                                   const std::atomic<bool> &cancelled) {
    irr::io::IReadFile *file = fileSystem->createAndOpenFile(irr::io::path(name.c_str()));
    if (file == nullptr) {
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    const long size = file->getSize();
    if (size > 0 && size <= kLargestFile) {
        bytes.resize(static_cast<std::size_t>(size));
        if (file->read(bytes.data(), static_cast<irr::u32>(size)) != size) {
            bytes.clear();
        }
    }
    file->drop();
    if (bytes.empty() || cancelled.load()) {
        return nullptr;
    }
    const long long head = HeadWeight(bytes.data(), bytes.size(), name.c_str());
    if (head == 0 || std::max<long long>(head, size) < LoadAhead::kLeastBytes) {
        return nullptr;
    }
    auto prepared = std::make_shared<PreparedPicture>();
    prepared->why = Decode(bytes.data(), bytes.size(), name.c_str(), prepared->picture, &cancelled);
    return prepared->why.empty() && !cancelled.load() ? prepared : nullptr;
}

} // namespace

void GiveGuardedPicture(const std::string &path, const std::atomic<bool> &cancelled,
                        irr::video::IVideoDriver *driver, irr::io::IFileSystem *fileSystem) {
    // A read runs on a thread of its own: what this thread gave is what its read gave. The
    // parts of a model often share one picture.
    thread_local std::set<std::string> given;
    struct stat info;
    if (cancelled.load() || !given.insert(path).second) {
        return;
    }
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // A member of the archive the mesh comes from: its texture is made under the name the
        // mesh gives it, which is the name the line looks it up by.
        if (driver == nullptr || fileSystem == nullptr) {
            return;
        }
        std::shared_ptr<PreparedPicture> member = ReadPictureMember(fileSystem, path, cancelled);
        if (member == nullptr || !ShrinkToOneTexture(member->picture, &cancelled)) {
            return;
        }
        LoadAhead::Then([driver, path, member](std::chrono::steady_clock::time_point until) {
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
            const irr::io::path name(path.c_str());
            if (driver->findTexture(name) == nullptr) {
                if (irr::video::IImage *image = ImageOf(driver, member->picture, "", name)) {
                    driver->addTexture(name, image);
                    image->drop();
                }
            }
            return true;
        });
        return;
    }
    // Opened once for this read and the line's readers, as the line's own file is.
    LoadAhead::Hold(std::make_shared<const platform::HeldOpen>(path));
    if (GuardedMeshPictureWeight(path) == 0) {
        return;
    }
    std::shared_ptr<PreparedPicture> prepared = ReadPictureFile(path, cancelled);
    if (prepared == nullptr ||
        (prepared->why.empty() && !ShrinkToOneTexture(prepared->picture, &cancelled))) {
        return; // a read no longer wanted, or no memory to shrink it: the line reads the file
    }
    LoadAhead::Give(kGuardedPictureRead, path, std::string(), prepared);
    if (driver != nullptr && prepared->why.empty()) {
        // A refused picture is left to the line, which tells why.
        LoadAhead::Then([driver, path](std::chrono::steady_clock::time_point until) {
            if (std::chrono::steady_clock::now() >= until) {
                return false; // the frame's time is spent: the next frame makes it
            }
            MeshTexture(driver, irr::io::path(path.c_str()));
            return true;
        });
    }
}

LoadAhead::Work GuardedPictureRead(irr::scene::ISceneManager *sceneManager) {
    irr::video::IVideoDriver *driver = DriverOf(sceneManager);
    return [driver](const std::string &path, const std::string &,
                    const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        std::shared_ptr<PreparedPicture> prepared = ReadPictureFile(path, cancelled);
        if (prepared != nullptr) {
            if (std::shared_ptr<PictureTiles> tiles = TilesOf(*prepared, path, driver)) {
                LoadAhead::Give(kPictureTilesRead, path, std::string(), tiles);
                return nullptr;
            }
        }
        return prepared;
    };
}

long long GuardedGifWeight(const std::string &path, const std::string &name) {
    if (!GetsBmpCopy(name)) {
        return 0;
    }
    // The logical screen's size: the copy holds 3 bytes a pixel, its picture 4.
    unsigned char head[10] = {};
    const platform::ReadDescriptor file(path);
    if (file.ReadAt(0, head, sizeof head) != static_cast<long long>(sizeof head) ||
        std::memcmp(head, "GIF8", 4) != 0) {
        return -1;
    }
    const long long width = head[6] | (head[7] << 8), height = head[8] | (head[9] << 8);
    return width * height * 7;
}

LoadAhead::Work GuardedGifRead(irr::scene::ISceneManager *sceneManager) {
    irr::video::IVideoDriver *driver = DriverOf(sceneManager);
    return [driver](const std::string &path, const std::string &name,
                    const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        std::shared_ptr<QorvImage> copy = std::make_shared<QorvImage>();
        const CHAR8 *bmp = copy->SaveFileBmp(name.c_str());
        if (bmp == nullptr && copy->CopyUnwritten() && !cancelled.load()) {
            // No copy (a full disk): the line reads the GIF as it is, decoded here ahead of it
            // rather than on the drawing thread.
            if (std::shared_ptr<PreparedPicture> picture = ReadPictureFile(path, cancelled)) {
                if (std::shared_ptr<PictureTiles> tiles = TilesOf(*picture, path, driver)) {
                    LoadAhead::Also(kPictureTilesRead, path, tiles);
                } else {
                    LoadAhead::Also(kGuardedPictureRead, path, picture);
                }
            }
        }
        if (bmp != nullptr && !cancelled.load()) {
            // The line's loader reads the copy next: decoded here too. The copy is opened once
            // for this read and the line's readers, as the line's own file is.
            const std::string system = platform::SystemPathNarrow(bmp);
            LoadAhead::Hold(std::make_shared<const platform::HeldOpen>(system));
            if (std::shared_ptr<PreparedPicture> picture = ReadPictureFile(system, cancelled)) {
                if (std::shared_ptr<PictureTiles> tiles = TilesOf(*picture, system, driver)) {
                    LoadAhead::Also(kPictureTilesRead, system, tiles);
                } else {
                    LoadAhead::Also(kGuardedPictureRead, system, picture);
                }
            }
        }
        return copy; // one that failed tells why when the search takes it
    };
}

namespace {

// What reading the member `entry` of the archive `archive` as a picture decodes, in bytes: what
// it unpacks to, or when that is small, what its head tells (a small picture file may still
// hold a large picture). The member is unpacked only until its head tells its size.
long long MemberPictureWeight(UnZip &unzip, const std::string &archive, const ZipFileEntry &entry) {
    const long long packed = static_cast<long long>(entry.descriptor.uncompressedSize);
    if (packed >= LoadAhead::kLeastBytes || !entry.refusedReason.empty()) {
        return packed;
    }
    const bool tga = EndsWithTga(irr::io::path(entry.storedNameA.c_str()));
    std::vector<unsigned char> head;
    unzip.UnpackZipFileEntry(
        archive.c_str(), entry, [&head, tga](const uCHAR8 *bytes, std::size_t count) {
            head.insert(head.end(), bytes, bytes + count);
            std::uint32_t width = 0, height = 0;
            return !platform::PictureSizeOf(head.data(), head.size(), tga, width, height);
        });
    return std::max(packed, HeadWeight(head.data(), head.size(), entry.storedNameA.c_str()));
}

} // namespace

long long GuardedArchivePictureWeight(const std::string &, const std::string &name) {
    if (!IsArchiveFileA(name.c_str())) {
        return 0;
    }
    // An archive of many members is listed on a worker too.
    if (!ZipListing::Quick(name.c_str(), 3)) {
        return LoadAhead::kLeastBytes;
    }
    // The listing tells nothing here: the line tells what is wrong with the archive.
    LogQuiet quiet;
    UnZip unzip;
    CSTRING member;
    if (!unzip.AnalyzeImageInZipFile(name.c_str(), member, E_PATH_TYPE_STORED_NAME)) {
        return 0;
    }
    const std::shared_ptr<const ZipListing> listing = ZipListing::Of(name.c_str(), 3);
    if (!listing) {
        return 0;
    }
    for (const ZipFileEntry &entry : listing->Entries()) {
        if (entry.storedNameA == member) {
            return MemberPictureWeight(unzip, name, entry);
        }
    }
    return 0;
}

long long ArchivedPicturesWeight(const std::string &archive) {
    LogQuiet quiet; // the line tells what is wrong with the archive
    const std::shared_ptr<const ZipListing> listing =
        ZipListing::Of(archive.c_str(), ZIP_ACCEPT_BOM | ZIP_ACCEPT_QRZ);
    return listing ? ArchivedPicturesWeight(archive, listing->Entries()) : 0;
}

long long ArchivedPicturesWeight(const std::string &archive,
                                 const std::vector<ZipFileEntry> &entries) {
    // The heads read are few, so that an archive of many small pictures costs its line's
    // weighing little: past them, a small member counts what it unpacks to.
    const int kMostHeads = 64;
    LogQuiet quiet;
    UnZip unzip;
    long long weight = 0;
    int heads = 0;
    for (const ZipFileEntry &entry : entries) {
        if (weight >= LoadAhead::kLeastBytes) {
            break; // enough to be read ahead: the rest need not be unpacked
        }
        if (!entry.refusedReason.empty() || !(IsImageFileA(entry.fileNameA.c_str()) ||
                                              HasExtensionA(entry.fileNameA.c_str(), ".jpeg"))) {
            continue;
        }
        const long long packed = static_cast<long long>(entry.descriptor.uncompressedSize);
        const long long member = packed >= LoadAhead::kLeastBytes || heads++ >= kMostHeads
                                     ? packed
                                     : MemberPictureWeight(unzip, archive, entry);
        weight += member >= LoadAhead::kLeastBytes ? member : 0;
    }
    return weight;
}

LoadAhead::Work GuardedArchivePictureRead(irr::scene::ISceneManager *sceneManager) {
    irr::io::IFileSystem *fileSystem =
        sceneManager != nullptr ? sceneManager->getFileSystem() : nullptr;
    if (fileSystem == nullptr) {
        return LoadAhead::Work();
    }
    irr::video::IVideoDriver *driver = DriverOf(sceneManager);
    return [fileSystem, driver](const std::string &path, const std::string &name,
                                const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        // The member the line's mount will open, read as the mount reads it. Anything amiss is
        // left to the line, which tells it: nothing is told here.
        LogQuiet quiet;
        UnZip unzip;
        CSTRING member;
        if (!IsArchiveFileA(name.c_str()) ||
            !unzip.AnalyzeImageInZipFile(name.c_str(), member, E_PATH_TYPE_STORED_NAME)) {
            return nullptr;
        }
        // Only listed here, never mounted: the file system only makes its read files.
        SceneArchive *archive = SceneArchive::Create(fileSystem, name.c_str(), true);
        if (archive == nullptr) {
            return nullptr;
        }
        std::shared_ptr<PreparedPicture> prepared;
        const irr::s32 index = archive->FindMember(archive->GetMemberPath(WideOfPath(member)));
        const CHAR8 *data = nullptr;
        std::size_t size = 0;
        if (index >= 0 && !cancelled.load() &&
            archive->MemberBytes(static_cast<irr::u32>(index), data, size) &&
            size <= static_cast<std::size_t>(kLargestFile)) {
            prepared = std::make_shared<PreparedPicture>();
            prepared->member =
                archive->getFileList()->getFullFileName(static_cast<irr::u32>(index));
            prepared->why = Decode(reinterpret_cast<const unsigned char *>(data), size,
                                   prepared->member.c_str(), prepared->picture, &cancelled);
        }
        archive->drop(); // its unpacked member with it
        if (cancelled.load()) {
            return nullptr;
        }
        if (prepared != nullptr) {
            const std::string member(prepared->member.c_str());
            if (std::shared_ptr<PictureTiles> tiles = TilesOf(*prepared, member, driver)) {
                LoadAhead::Give(kPictureTilesRead, path, member, tiles);
                return nullptr;
            }
        }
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
    const DescriptorReadFile *checked = dynamic_cast<const DescriptorReadFile *>(file);
    if (checked != nullptr && checked->IsRefused()) {
        why = kToldAtOpen;
    } else if (std::shared_ptr<PreparedPicture> prepared =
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
    const irr::core::dimension2du fileSize(picture.width, picture.height);
    if (t_forMesh && why.empty() && !ShrinkToOneTexture(picture)) {
        why = "out of memory";
    }
    irr::video::IImage *image = ImageOf(m_driver, picture, why, name);
    if (why.empty() && image != nullptr) {
        RememberSize(name, fileSize);
    }
    return image;
}

bool GuardedImageLoader::WasRefused(const irr::io::path &name) {
    std::lock_guard<std::mutex> lock(g_refusedLock);
    return g_refused.count(std::string(name.c_str())) != 0;
}

bool GuardedImageLoader::PictureSize(const irr::io::path &name, irr::core::dimension2du &size) {
    std::lock_guard<std::mutex> lock(g_refusedLock);
    const auto found = g_pictureSizes.find(std::string(name.c_str()));
    if (found == g_pictureSizes.end()) {
        return false;
    }
    size = found->second;
    return true;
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

irr::video::ITexture *LoadGuardedTexture(irr::video::IVideoDriver *driver, SceneArchive &archive,
                                         const irr::io::path &memberPath, bool *refused) {
    if (driver == nullptr) {
        return nullptr;
    }
    const irr::s32 index = archive.FindMember(memberPath);
    if (index >= 0) {
        // The name the member's read file would give the texture; one made before stays.
        const irr::io::path name =
            archive.getFileList()->getFullFileName(static_cast<irr::u32>(index));
        std::shared_ptr<PreparedPicture> prepared;
        if (driver->findTexture(memberPath) == nullptr && driver->findTexture(name) == nullptr) {
            prepared = LoadAhead::Take<PreparedPicture>(
                kGuardedArchivePictureRead, platform::SystemPathNarrow(archive.GetArchivePath()));
        }
        if (prepared != nullptr && prepared->member == name) {
            InstallGuardedImageLoader(driver);
            const unsigned long before = g_refusals;
            irr::video::ITexture *texture = nullptr;
            try {
                if (irr::video::IImage *image =
                        ImageOf(driver, prepared->picture, prepared->why, name)) {
                    prepared.reset(); // the image holds the pixels now
                    texture = driver->addTexture(name, image);
                    image->drop();
                }
            } catch (const std::bad_alloc &) {
                texture = nullptr;
            }
            return Checked(driver, texture, before, refused);
        }
    }
    return LoadGuardedTexture(driver, memberPath, refused);
}

namespace {

// Whether the picture is shown in the tiles a read ahead made (`tiles`, finished now should a
// step have been cut short), which it then holds; not when there are none or the driver could
// not make them.
bool ShownInTiles(ShownPicture &shown, std::shared_ptr<PictureTiles> tiles,
                  irr::video::IVideoDriver *driver, bool *refused) {
    if (tiles != nullptr && !tiles->Made() && !tiles->Failed()) {
        tiles->Make(driver, std::chrono::steady_clock::time_point::max());
    }
    if (tiles == nullptr || !tiles->Made()) {
        return false;
    }
    shown.tiles = std::move(tiles);
    if (refused != nullptr) {
        *refused = false;
    }
    return true;
}

} // namespace

ShownPicture LoadGuardedPicture(irr::video::IVideoDriver *driver, const irr::io::path &path,
                                bool *refused) {
    ShownPicture shown;
    if (driver == nullptr ||
        ShownInTiles(shown, LoadAhead::Take<PictureTiles>(kPictureTilesRead, path.c_str()), driver,
                     refused)) {
        return shown;
    }
    shown.texture = LoadGuardedTexture(driver, path, refused);
    return shown;
}

ShownPicture LoadGuardedPicture(irr::video::IVideoDriver *driver, SceneArchive &archive,
                                const irr::io::path &memberPath, bool *refused) {
    ShownPicture shown;
    if (driver == nullptr) {
        return shown;
    }
    const irr::s32 index = archive.FindMember(memberPath);
    if (index >= 0) {
        const irr::io::path name =
            archive.getFileList()->getFullFileName(static_cast<irr::u32>(index));
        if (ShownInTiles(
                shown,
                LoadAhead::Take<PictureTiles>(kPictureTilesRead,
                                              platform::SystemPathNarrow(archive.GetArchivePath()),
                                              std::string(name.c_str())),
                driver, refused)) {
            return shown;
        }
    }
    shown.texture = LoadGuardedTexture(driver, archive, memberPath, refused);
    return shown;
}

irr::video::ITexture *MeshTexture(irr::video::IVideoDriver *driver, const irr::io::path &name) {
    if (driver == nullptr) {
        return nullptr;
    }
    InstallGuardedImageLoader(driver);
    const bool outer = t_forMesh;
    t_forMesh = true;
    irr::video::ITexture *texture = nullptr;
    try {
        texture = driver->getTexture(name);
    } catch (const std::bad_alloc &) {
        texture = nullptr;
    }
    t_forMesh = outer;
    return texture;
}

} // namespace qorv
