/*
 * Each Copy call recreates the sources' folder paths under a new numbered folder in one private
 * temporary root, and returns the paths of the copies there. Sources are grouped by folder, and
 * each folder is copied whole but not deep. The destructor removes the root.
 */
#include "FreshCopies.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

namespace qorvbench {

namespace {

std::string FolderOf(const std::string &file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Makes `root` followed by each part of `folder`, one level at a time.
std::string MakeBelow(const std::string &root, const std::string &folder) {
    std::string made = root;
    // "a/b" makes root/a, then root/a/b; a leading slash gives an empty first part, which only
    // doubles the slash.
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t next = folder.find('/', at);
        made += "/" + folder.substr(at, next == std::string::npos ? next : next - at);
        ::mkdir(made.c_str(), 0700);
        at = next == std::string::npos ? next : next + 1;
    }
    return made;
}

void CopyRegularFiles(const std::string &from, const std::string &to) {
    DIR *listing = ::opendir(from.c_str());
    for (dirent *entry = listing ? ::readdir(listing) : nullptr; entry != nullptr;
         entry = ::readdir(listing)) {
        const std::string source = from + "/" + entry->d_name;
        struct stat facts {};
        // stat follows links, so a link to a file is copied as its contents; subfolders, "." and
        // ".." are skipped.
        if (::stat(source.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
            continue;
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(to + "/" + entry->d_name, std::ios::binary);
        // An empty source inserts nothing and sets failbit, but opening `out` has already created
        // the empty copy.
        out << in.rdbuf();
    }
    if (listing != nullptr)
        ::closedir(listing);
}

void RemoveTree(const std::string &path) {
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "%s stays\n", path.c_str());
}

} // namespace

FreshCopies::FreshCopies() {
    // mkdtemp writes the final name into this array, so it must be writable.
    char folder[] = "/tmp/qorv-fresh-copies.XXXXXX";
    if (::mkdtemp(folder) != nullptr)
        m_root = folder;
}

FreshCopies::~FreshCopies() {
    if (!m_root.empty())
        RemoveTree(m_root);
}

std::vector<std::string> FreshCopies::Copy(const std::vector<std::string> &files) {
    const std::string set = m_root + "/" + std::to_string(m_sets++);
    ::mkdir(set.c_str(), 0700);
    // Files sharing a folder have it copied once.
    std::set<std::string> folders;
    for (const std::string &file : files)
        folders.insert(FolderOf(file));
    for (const std::string &folder : folders)
        CopyRegularFiles(folder, MakeBelow(set, folder));
    std::vector<std::string> copies;
    for (const std::string &file : files)
        copies.push_back(set + "/" + file);
    return copies;
}

// m_sets keeps counting, so later copies never reuse a removed set's path.
void FreshCopies::Clear() {
    RemoveTree(m_root);
    ::mkdir(m_root.c_str(), 0700);
}

} // namespace qorvbench
