#pragma once
// The per-user registry of component classes: small profile files under
// ${XDG_DATA_HOME:-~/.local/share}/VynPlayer/components/, each written whole (a temporary file,
// then a rename):
//   CLSID/{id}.ini           the class: type name, module, threading, status, type library ...
//   ProgID/<name>.ini        the class id of a ProgID
//   TypeLib/{id}/1.0.ini     names, help strings and the members of each interface
#include "platform/component/Export.h"
#include "platform/component/Guid.h"
#include "platform/component/Variant.h"
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {
namespace component {

class VYN_COMPONENT_API ComponentRegistry {
public:
    struct ClassEntry {
        Guid clsid;
        std::wstring typeName;
        std::wstring progId; //!< empty: the class registers none
        std::string module;  //!< absolute path as given, links not resolved
        std::wstring threadingModel;
        bool control = false;
        uint32_t miscStatus = 0;
        std::wstring toolboxBitmap;
        Guid typeLib;
        std::wstring version;
    };
    struct MemberEntry {
        std::wstring name;
        int32_t dispid = 0;
        Variant::E_VARIANT_TYPE type = Variant::E_VT_EMPTY;
        std::wstring helpString;
    };
    struct InterfaceEntry {
        Guid iid;
        std::wstring name;
        std::wstring helpString;
        std::vector<MemberEntry> members;
    };
    struct TypeLibEntry {
        Guid id;
        std::wstring version = L"1.0";
        std::wstring name;
        std::wstring helpString;
        std::wstring helpFile;
        std::vector<InterfaceEntry> interfaces;
    };

    //! The registry folder (no trailing "/"). XDG_DATA_HOME counts only when absolute.
    static std::string Folder();

    //! Writes CLSID/{id}.ini and, when the class has one, ProgID/<name>.ini. False when a
    //! folder or file cannot be written or a ProgID is not a plain file name.
    static bool WriteClass(const ClassEntry &entry);
    //! Removes the class file and its ProgID file; files already missing count as removed.
    static bool RemoveClass(const Guid &clsid, const std::wstring &progId);
    static bool ReadClass(const Guid &clsid, ClassEntry *out);
    static bool FindProgId(const std::wstring &progId, Guid *clsid);

    static bool WriteTypeLib(const TypeLibEntry &entry);
    static bool RemoveTypeLib(const Guid &id, const std::wstring &version);
    static bool ReadTypeLib(const Guid &id, const std::wstring &version, TypeLibEntry *out);
    //! Removes the folders a failed registration of type library `id` leaves empty (its own,
    //! TypeLib, CLSID, ProgID and the registry folder with its parent); a folder that holds
    //! anything stays.
    static void RemoveEmptyFolders(const Guid &id);
    //! Why nothing can be written in the registry folder: "FOLDER: reason" for the deepest
    //! folder of its path that is there (a full disk, a read-only or foreign folder, a file
    //! where a folder goes), found by a trial that leaves nothing behind; empty when a file
    //! can be written there.
    static std::string WriteProblem();

    //! Type names as stored in type library files.
    static const wchar_t *TypeName(Variant::E_VARIANT_TYPE type);
    static Variant::E_VARIANT_TYPE TypeFromName(const std::wstring &name);
};

} // namespace component
} // namespace qorv
