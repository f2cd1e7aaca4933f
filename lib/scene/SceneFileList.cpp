/*
 * Serves an archive's entries through one index range laid over two stores: the shared fixed
 * vector first, then the list's own deque. The per-index getters go through At, which yields an
 * entry or null, and they answer null with an empty name, 0 or false. Name lookups bypass the
 * entries and go to the owner's finder, which may call addItem before it returns an index.
 */
#include "scene/SceneFileList.h"

#include <utility>

namespace qorv {

SceneFileList::SceneFileList(const irr::io::path &path, Finder finder)
    : m_path(path), m_finder(std::move(finder)) {}

SceneFileList::SceneFileList(const irr::io::path &path, Finder finder,
                             std::shared_ptr<const std::vector<Item>> fixed)
    : m_path(path), m_finder(std::move(finder)), m_fixed(std::move(fixed)) {}

SceneFileList::Item SceneFileList::MakeItem(const irr::io::path &fullPath, irr::u32 offset,
                                            irr::u32 size, bool isDirectory, irr::u32 id) {
    Item item;
    item.fullName = fullPath;
    const irr::s32 slash = fullPath.findLast('/');
    // "tex/wall.jpg" has its slash at 3, so the name starts at 4; the length passed is larger than
    // what remains, and subString clips it. A path without "/" is its own name.
    item.name = slash < 0 ? fullPath
                          : fullPath.subString(static_cast<irr::u32>(slash + 1), fullPath.size());
    item.offset = offset;
    item.size = size;
    item.id = id;
    item.folder = isDirectory;
    return item;
}

// With 3 fixed and 2 added entries, index 4 is m_items[1] and index 5 gives null. The subtraction
// cannot wrap, because smaller indexes have already returned.
const SceneFileList::Item *SceneFileList::At(irr::u32 index) const {
    const std::size_t fixed = FixedCount();
    if (index < fixed)
        return &(*m_fixed)[index];
    return index - fixed < m_items.size() ? &m_items[index - fixed] : nullptr;
}

irr::u32 SceneFileList::getFileCount() const {
    return static_cast<irr::u32>(FixedCount() + m_items.size());
}

const irr::io::path &SceneFileList::getFileName(irr::u32 index) const {
    const Item *item = At(index);
    return item ? item->name : m_empty;
}

const irr::io::path &SceneFileList::getFullFileName(irr::u32 index) const {
    const Item *item = At(index);
    return item ? item->fullName : m_empty;
}

irr::u32 SceneFileList::getFileSize(irr::u32 index) const {
    const Item *item = At(index);
    return item ? item->size : 0;
}

irr::u32 SceneFileList::getFileOffset(irr::u32 index) const {
    const Item *item = At(index);
    return item ? item->offset : 0;
}

irr::u32 SceneFileList::getID(irr::u32 index) const {
    const Item *item = At(index);
    return item ? item->id : 0;
}

bool SceneFileList::isDirectory(irr::u32 index) const {
    const Item *item = At(index);
    return item && item->folder;
}

irr::s32 SceneFileList::findFile(const irr::io::path &filename, bool isFolder) const {
    return m_finder ? m_finder(filename, isFolder) : -1;
}

const irr::io::path &SceneFileList::getPath() const {
    return m_path;
}

irr::u32 SceneFileList::addItem(const irr::io::path &fullPath, irr::u32 offset, irr::u32 size,
                                bool isDirectory, irr::u32 id) {
    m_items.push_back(MakeItem(fullPath, offset, size, isDirectory, id));
    return static_cast<irr::u32>(FixedCount() + m_items.size() - 1);
}

} // namespace qorv
