/*
 * Keeps component registrations as small profile files in the user's data folder: one per class
 * id, one per ProgID that points to a class id, and one per type library version. Writers build
 * the whole profile in memory and replace the file in one step, so a reader does not meet a
 * half-written one. Readers fill a local entry and copy it out only on success. Names that become
 * file names are checked first, and the paths are worked out afresh on each call.
 */
#include "platform/component/ComponentRegistry.h"
#include "platform/ProfileFile.h"
#include "platform/OwnFile.h"
#include "platform/component/Utf8Text.h"
#include "platform/ReadOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {
namespace component {

using platform::ProfileFile;

namespace {

// One table serves both directions, TypeName and TypeFromName. The names are stored in type
// library files, so renaming one makes files already written read back as empty.
struct TypeNameRow {
    Variant::E_VARIANT_TYPE type;
    const wchar_t *name;
};
const TypeNameRow kTypeNames[] = {
    {Variant::E_VT_EMPTY, L"empty"}, {Variant::E_VT_TEXT, L"text"}, {Variant::E_VT_UI4, L"ui4"},
    {Variant::E_VT_I4, L"i4"},       {Variant::E_VT_BOOL, L"bool"},
};

std::string Utf8(const std::wstring &text) {
    return Utf8Text::Encode(text);
}
std::wstring Wide(const std::string &text) {
    return Utf8Text::DecodeLossy(text);
}

// Creates each missing level in turn: "/a/b" makes "/a", then "/a/b". A slash is put before every
// part, so the path has to be absolute.
bool MakeFolders(const std::string &path) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also the answer when a plain file has the name, so the final path is checked to be
    // a folder.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadBytes(const std::string &path, std::string *out) {
    // Through the one open: a regular file only, never waited for.
    std::ifstream in;
    qorv::platform::OpenReadStream(in, path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    // An empty file sets the fail bit on `bytes`, which is not looked at: the file counts as read,
    // with empty contents.
    bytes << in.rdbuf();
    *out = bytes.str();
    return true;
}

// The whole file through a temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::string &path, const std::string &bytes) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || !MakeFolders(path.substr(0, slash)))
        return false;
    // The temporary file's name is made with O_EXCL: nothing planted at a foreseen name is
    // written through.
    std::string error;
    return platform::ReplaceOwnFile(path, bytes, 0644, error);
}

// A file that is already gone counts as removed, so unregistering twice succeeds.
bool RemoveFile(const std::string &path) {
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

// A profile built in memory with the profile writer, for one atomic write.
class ProfileBuilder {
public:
    // The write stands before `&& ok_` so that it is tried even after a failure, while ok_ stays
    // false once any write failed. Callers can therefore ignore each result and rely on Save.
    bool Set(const std::wstring &section, const std::wstring &key, const std::wstring &value) {
        ok_ = profile_.WriteString(section, key, value) && ok_;
        return ok_;
    }
    // After a failed Set nothing reaches the disk, and the file from an earlier registration stays
    // as it was.
    bool Save(const std::string &path) const {
        return ok_ && WriteFileAtomically(path, profile_.Bytes());
    }

private:
    ProfileFile profile_;
    bool ok_ = true;
};

bool LoadProfile(const std::string &path, ProfileFile *profile) {
    std::string bytes;
    if (!ReadBytes(path, &bytes))
        return false;
    profile->LoadBytes(bytes);
    return true;
}

// A ProgID names a file of its own: no folders, nothing hidden.
bool PlainFileName(const std::wstring &name) {
    // Refusing a leading dot also refuses "." and "..". "Vendor.Control.1" passes; "../x" and
    // "a/b" do not.
    if (name.empty() || name[0] == L'.')
        return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c < 0x20)
            return false;
    return true;
}

std::string ClassPath(const Guid &clsid) {
    return ComponentRegistry::Folder() + "/CLSID/" + clsid.ToString() + ".ini";
}
// The name goes into the path unchanged, so callers must pass it through PlainFileName first. The
// same holds for the version in TypeLibPath.
std::string ProgIdPath(const std::wstring &progId) {
    return ComponentRegistry::Folder() + "/ProgID/" + Utf8(progId) + ".ini";
}
std::string TypeLibFolder(const Guid &id) {
    return ComponentRegistry::Folder() + "/TypeLib/" + id.ToString();
}
std::string TypeLibPath(const Guid &id, const std::wstring &version) {
    return TypeLibFolder(id) + "/" + Utf8(version) + ".ini";
}

} // namespace

// Takes XDG_DATA_HOME, then HOME, then the password entry's home; a variable that is not an
// absolute path is passed over. Only the home folders get "/.local/share" added: "/data/" as
// XDG_DATA_HOME gives the base "/data", while "/home/u" as HOME gives "/home/u/.local/share".
std::string ComponentRegistry::Folder() {
    std::string base;
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char *home = std::getenv("HOME");
        if (home && home[0] == '/') {
            base = home;
        } else if (const passwd *entry = getpwuid(getuid())) {
            base = entry->pw_dir ? entry->pw_dir : "";
        }
        base += "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/VynPlayer/components";
}

// Writes the class file and, when there is a ProgID, a second file leading from it to the class
// id. The class file comes first: if it cannot be written, no ProgID file is made for it.
bool ComponentRegistry::WriteClass(const ClassEntry &entry) {
    if (!entry.progId.empty() && !PlainFileName(entry.progId))
        return false;
    const std::wstring s = L"CLSID";
    ProfileBuilder file;
    file.Set(s, L"TypeName", entry.typeName);
    file.Set(s, L"Module", Wide(entry.module));
    // An empty model is stored as "Apartment", so that is what ReadClass returns for it.
    file.Set(s, L"ThreadingModel",
             entry.threadingModel.empty() ? L"Apartment" : entry.threadingModel);
    file.Set(s, L"Control", entry.control ? L"1" : L"0");
    file.Set(s, L"MiscStatus", std::to_wstring(entry.miscStatus));
    file.Set(s, L"ToolboxBitmap", entry.toolboxBitmap);
    file.Set(s, L"TypeLib", entry.typeLib.IsNull() ? L"" : entry.typeLib.ToWString());
    file.Set(s, L"Version", entry.version);
    if (!entry.progId.empty())
        file.Set(s, L"ProgID", entry.progId);
    if (!file.Save(ClassPath(entry.clsid)))
        return false;
    if (entry.progId.empty())
        return true;
    ProfileBuilder progId;
    progId.Set(L"ProgID", L"CLSID", entry.clsid.ToWString());
    return progId.Save(ProgIdPath(entry.progId));
}

// `&& ok` stands last so that the ProgID file is removed even when removing the class file failed;
// the result still reports that failure.
bool ComponentRegistry::RemoveClass(const Guid &clsid, const std::wstring &progId) {
    bool ok = RemoveFile(ClassPath(clsid));
    if (!progId.empty())
        ok = PlainFileName(progId) && RemoveFile(ProgIdPath(progId)) && ok;
    return ok;
}

bool ComponentRegistry::ReadClass(const Guid &clsid, ClassEntry *out) {
    ProfileFile file;
    if (!LoadProfile(ClassPath(clsid), &file))
        return false;
    const std::wstring s = L"CLSID";
    const std::wstring *module = file.Find(s, L"Module");
    // The module path is the one value a class cannot do without, as there would be nothing to
    // load. The other keys fall back to defaults.
    if (!module || module->empty())
        return false;
    ClassEntry entry;
    entry.clsid = clsid;
    entry.typeName = file.GetString(s, L"TypeName", L"");
    entry.progId = file.GetString(s, L"ProgID", L"");
    entry.module = Utf8(*module);
    entry.threadingModel = file.GetString(s, L"ThreadingModel", L"");
    entry.control = file.GetInt(s, L"Control", 0) != 0;
    // Read as unsigned text, not with GetInt, because the status uses all 32 bits: 2147483648 does
    // not fit an int.
    entry.miscStatus = static_cast<uint32_t>(
        std::wcstoul(file.GetString(s, L"MiscStatus", L"0").c_str(), nullptr, 10));
    entry.toolboxBitmap = file.GetString(s, L"ToolboxBitmap", L"");
    // The result is ignored on purpose: WriteClass stores empty text for a class without a type
    // library, and such a class is still valid.
    Guid::Parse(file.GetString(s, L"TypeLib", L""), &entry.typeLib);
    entry.version = file.GetString(s, L"Version", L"");
    *out = entry;
    return true;
}

bool ComponentRegistry::FindProgId(const std::wstring &progId, Guid *clsid) {
    if (!PlainFileName(progId))
        return false;
    ProfileFile file;
    if (!LoadProfile(ProgIdPath(progId), &file))
        return false;
    return Guid::Parse(file.GetString(L"ProgID", L"CLSID", L""), clsid);
}

// Flattens the interfaces and their members into numbered sections, counted from 0: the second
// member of the first interface is "Interface.0.Member.1". The stored counts tell ReadTypeLib how
// many sections to visit, so names and numbering must stay alike in both.
bool ComponentRegistry::WriteTypeLib(const TypeLibEntry &entry) {
    if (!PlainFileName(entry.version))
        return false;
    ProfileBuilder file;
    file.Set(L"TypeLib", L"Name", entry.name);
    file.Set(L"TypeLib", L"HelpString", entry.helpString);
    file.Set(L"TypeLib", L"HelpFile", entry.helpFile);
    file.Set(L"TypeLib", L"Interfaces", std::to_wstring(entry.interfaces.size()));
    for (std::size_t i = 0; i < entry.interfaces.size(); ++i) {
        const InterfaceEntry &face = entry.interfaces[i];
        const std::wstring section = L"Interface." + std::to_wstring(i);
        file.Set(section, L"Id", face.iid.ToWString());
        file.Set(section, L"Name", face.name);
        file.Set(section, L"HelpString", face.helpString);
        file.Set(section, L"Members", std::to_wstring(face.members.size()));
        for (std::size_t m = 0; m < face.members.size(); ++m) {
            const MemberEntry &member = face.members[m];
            const std::wstring ms = section + L".Member." + std::to_wstring(m);
            file.Set(ms, L"Name", member.name);
            file.Set(ms, L"DispId", std::to_wstring(member.dispid));
            file.Set(ms, L"Type", TypeName(member.type));
            file.Set(ms, L"HelpString", member.helpString);
        }
    }
    return file.Save(TypeLibPath(entry.id, entry.version));
}

bool ComponentRegistry::RemoveTypeLib(const Guid &id, const std::wstring &version) {
    if (!PlainFileName(version) || !RemoveFile(TypeLibPath(id, version)))
        return false;
    // The id's folder goes with its last version; one still holding files stays.
    rmdir(TypeLibFolder(id).c_str());
    return true;
}

// The order matters, since rmdir takes only empty folders: the library's own folder goes before
// "TypeLib", the three subfolders before the main folder, and that one before its parent.
void ComponentRegistry::RemoveEmptyFolders(const Guid &id) {
    const std::string folder = Folder();
    for (const std::string &path :
         {TypeLibFolder(id), folder + "/TypeLib", folder + "/CLSID", folder + "/ProgID", folder,
          folder.substr(0, folder.rfind('/'))})
        rmdir(path.c_str()); // fails, and keeps it, unless it is empty
}

// Tries a real write instead of reading permission bits, which would not show a full disk or a
// read-only mount. The missing folders themselves are not created.
std::string ComponentRegistry::WriteProblem() {
    // The deepest folder of the path that is there: where the registration's folders go.
    std::string there = Folder();
    struct stat info;
    // Cuts one level at a time until something exists. For "/home" the last slash is at 0, and the
    // minimum length of 1 leaves "/" instead of an empty string.
    while (there.size() > 1 && stat(there.c_str(), &info) != 0)
        there = there.substr(0, std::max<std::size_t>(there.rfind('/'), 1));
    // Something other than a folder stands in the way, so nothing could be created below it.
    if (stat(there.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return there + ": " + std::strerror(ENOTDIR);
    // A trial folder and a page of bytes in it, both removed again.
    std::string trial = there + "/.vynreg-XXXXXX";
    // mkdtemp writes the name it chose over the X characters, so `trial` then holds the real path
    // and does not clash with an existing one.
    if (mkdtemp(&trial[0]) == nullptr)
        return there + ": " + std::strerror(errno);
    const std::string file = trial + "/trial";
    std::string problem;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = std::strerror(errno);
    } else {
        const std::string page(4096, '\0');
        std::string error;
        // fsync brings out errors that a buffered write can hide, such as a full disk. An empty
        // `error` means that errno has the reason; it is read before close and unlink can change
        // it.
        if (!platform::WriteAllBytes(fd, page.data(), page.size(), error) || fsync(fd) != 0)
            problem = error.empty() ? std::strerror(errno) : error;
        close(fd);
        unlink(file.c_str());
    }
    // Works only after the file inside was unlinked.
    rmdir(trial.c_str());
    return problem.empty() ? std::string() : there + ": " + problem;
}

// Rebuilds what WriteTypeLib stored. The id and version come from the arguments, as the file holds
// them only in its path.
bool ComponentRegistry::ReadTypeLib(const Guid &id, const std::wstring &version,
                                    TypeLibEntry *out) {
    ProfileFile file;
    if (!PlainFileName(version) || !LoadProfile(TypeLibPath(id, version), &file))
        return false;
    TypeLibEntry entry;
    entry.id = id;
    entry.version = version;
    entry.name = file.GetString(L"TypeLib", L"Name", L"");
    entry.helpString = file.GetString(L"TypeLib", L"HelpString", L"");
    entry.helpFile = file.GetString(L"TypeLib", L"HelpFile", L"");
    // A missing count reads as 0 and gives a library without interfaces. A counted section that is
    // absent still adds an entry, with default values.
    const int faces = file.GetInt(L"TypeLib", L"Interfaces", 0);
    for (int i = 0; i < faces; ++i) {
        const std::wstring section = L"Interface." + std::to_wstring(i);
        InterfaceEntry face;
        Guid::Parse(file.GetString(section, L"Id", L""), &face.iid);
        face.name = file.GetString(section, L"Name", L"");
        face.helpString = file.GetString(section, L"HelpString", L"");
        const int members = file.GetInt(section, L"Members", 0);
        for (int m = 0; m < members; ++m) {
            const std::wstring ms = section + L".Member." + std::to_wstring(m);
            MemberEntry member;
            member.name = file.GetString(ms, L"Name", L"");
            member.dispid = file.GetInt(ms, L"DispId", 0);
            member.type = TypeFromName(file.GetString(ms, L"Type", L""));
            member.helpString = file.GetString(ms, L"HelpString", L"");
            face.members.push_back(member);
        }
        entry.interfaces.push_back(face);
    }
    *out = entry;
    return true;
}

// A type outside the table is stored as "empty", so it reads back as E_VT_EMPTY.
const wchar_t *ComponentRegistry::TypeName(Variant::E_VARIANT_TYPE type) {
    for (const TypeNameRow &row : kTypeNames)
        if (row.type == type)
            return row.name;
    return L"empty";
}

// Names must match exactly, case included; an unknown or missing one becomes E_VT_EMPTY and does
// not make the read fail.
Variant::E_VARIANT_TYPE ComponentRegistry::TypeFromName(const std::wstring &name) {
    for (const TypeNameRow &row : kTypeNames)
        if (name == row.name)
            return row.type;
    return Variant::E_VT_EMPTY;
}

} // namespace component
} // namespace qorv
