#pragma once
// Fresh copies of sample files for the load benchmarks: each set of copies stands in a folder of
// its own, so that no cache keyed by name or path (Irrlicht's mesh cache, the mesh loader
// helper's outcomes, the archive mounts) serves a timed load from an earlier one.
#include <string>
#include <vector>

namespace qorvbench {

class FreshCopies {
public:
    //! Makes a private folder below /tmp (empty Root() when it cannot).
    FreshCopies();
    //! Removes the folder with every copy in it.
    ~FreshCopies();
    FreshCopies(const FreshCopies &) = delete;
    FreshCopies &operator=(const FreshCopies &) = delete;

    const std::string &Root() const { return m_root; }
    //! Copies of `files`, with the regular files beside each (materials, textures), in a new
    //! folder: their names there, in the order given.
    std::vector<std::string> Copy(const std::vector<std::string> &files);
    //! The same for one file.
    std::string Copy(const std::string &file) { return Copy(std::vector<std::string>{file})[0]; }
    //! Removes the copies made so far (the folder stays for more).
    void Clear();

private:
    std::string m_root;
    int m_sets = 0;
};

} // namespace qorvbench
