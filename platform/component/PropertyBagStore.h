#pragma once
// An in-memory property bag, read from and written to bag files: UTF-8 "name=value" lines with
// "\\", "\n" and "\r" escaped in names and values.
#include "platform/component/Export.h"
#include "platform/component/PropertyBag.h"
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace component {

class VYN_COMPONENT_API PropertyBagStore : public PropertyBag {
public:
    //! A new bag with one reference, held by the caller.
    static PropertyBagStore *Create();

    int32_t QueryInterface(const Guid &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    //! Values come back as text (as a page's parameters do); the reader converts them.
    int32_t Read(const std::wstring &name, Variant *value) override;
    //! Stores the value as text; a name holding "=" or nothing is refused (E_INVALIDARG).
    int32_t Write(const std::wstring &name, const Variant &value) override;

    //! Name and text value pairs in the order of first writing.
    const std::vector<std::pair<std::wstring, std::wstring>> &Items() const { return items_; }
    void Clear() { items_.clear(); }

    //! Adds the lines of a bag file (blank lines and lines without "=" are skipped); false
    //! when the file cannot be read or is not UTF-8.
    bool LoadFile(const std::string &path);
    //! Writes the bag file whole (a temporary file, then a rename); false on failure.
    //! Writes the bag to `path` (a new file renamed over the old); false with the system's
    //! reason in `error` when given.
    bool SaveFile(const std::string &path, std::string *error = nullptr) const;
    //! The file's bytes, and the reverse.
    std::string Serialize() const;
    bool Parse(const std::string &bytes);

private:
    PropertyBagStore() = default;
    virtual ~PropertyBagStore() = default;
    std::atomic<uint32_t> references_{1};
    std::vector<std::pair<std::wstring, std::wstring>> items_;
};

} // namespace component
} // namespace qorv
