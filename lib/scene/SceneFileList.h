#pragma once
// The file list of the scene archives: Irrlicht's file system asks it whether a name exists
// (existFile) and the archives keep their members in it. Lookups go through the owner's finder,
// which knows how that archive compares names.
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "scene/IrrlichtHeaders.h"

namespace qorv {

class SceneFileList : public irr::io::IFileList {
public:
    //! Index of a requested name, -1 when the owner has no such entry; may add the entry first.
    using Finder = std::function<irr::s32(const irr::io::path &name, bool isFolder)>;

    //! One entry.
    struct Item {
        irr::io::path fullName;
        irr::io::path name; //!< part after the last "/"
        irr::u32 offset = 0;
        irr::u32 size = 0;
        irr::u32 id = 0;
        bool folder = false;
    };
    //! An entry as addItem makes it.
    static Item MakeItem(const irr::io::path &fullPath, irr::u32 offset, irr::u32 size,
                         bool isDirectory, irr::u32 id);

    //! An empty list whose names begin with `path` (the owner's prefix, may be empty).
    SceneFileList(const irr::io::path &path, Finder finder);
    //! A list whose first entries are `fixed`, made once and shared by every list of the same
    //! archive (added entries follow them).
    SceneFileList(const irr::io::path &path, Finder finder,
                  std::shared_ptr<const std::vector<Item>> fixed);

    irr::u32 getFileCount() const override;
    const irr::io::path &getFileName(irr::u32 index) const override;
    const irr::io::path &getFullFileName(irr::u32 index) const override;
    irr::u32 getFileSize(irr::u32 index) const override;
    irr::u32 getFileOffset(irr::u32 index) const override;
    irr::u32 getID(irr::u32 index) const override;
    bool isDirectory(irr::u32 index) const override;
    irr::s32 findFile(const irr::io::path &filename, bool isFolder = false) const override;
    const irr::io::path &getPath() const override;
    irr::u32 addItem(const irr::io::path &fullPath, irr::u32 offset, irr::u32 size,
                     bool isDirectory, irr::u32 id = 0) override;
    //! Entries keep the order they were added in: indexes handed out stay valid.
    void sort() override {}

private:
    const Item *At(irr::u32 index) const;
    std::size_t FixedCount() const { return m_fixed ? m_fixed->size() : 0; }

    irr::io::path m_path;
    Finder m_finder;
    std::shared_ptr<const std::vector<Item>> m_fixed;
    std::deque<Item> m_items; //!< names handed out stay in place as entries are added
    irr::io::path m_empty;
};

} // namespace qorv
