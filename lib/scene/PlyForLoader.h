#pragma once
// A PLY file made ready for Irrlicht's PLY loader, which reads some sound files wrong and then
// reads outside its mesh. In a binary file it reads every one-byte value as signed, so a list of
// 128 corners or more with a one-byte count is read as negative and the rest of the file out of
// step (a face of 255 corners then names vertices far past the list); it reads a face's first
// three corners whatever its count; and it skips a list of other values by its count's size, not
// its items'. In a text file it cannot read a line longer than its buffer. Such a binary file is
// written again as the loader reads it right: the same vertices and corners, with a two-byte
// count, two-byte corners for one-byte ones, and without the lists it does not read. Corners
// past the vertex list (the loader reads vertices there when it makes normals), records past a
// binary file's end, and a header that never ends (the loader reads on past the file's end until
// its time runs out) are damage. A text file's records past its last line are read as zeros,
// held by the helper's memory limit like any count.
#include <cstddef>
#include <string>

namespace qorv {

//! The longest line the PLY loader reads in a text file: its buffer, with the line's end.
const std::size_t kPlyLongestLine = 51200 - 2;

enum class PlyReadiness {
    kReady,       //!< the loader reads it as it is (every file that is no PLY too)
    kRewritten,   //!< written again as the loader reads it right
    kDamaged,     //!< corners past its vertices, binary records past its end, no header end
    kLineTooLong, //!< a text file with a line longer than kPlyLongestLine
};

//! Makes `bytes` (a file the PLY loader reads: its name ends in ".ply") ready for the loader,
//! rewriting it in place when it must.
PlyReadiness MakePlyReady(std::string &bytes);

} // namespace qorv
