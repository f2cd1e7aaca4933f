#pragma once
// BVH texts for the motion-capture tests: a whole body binding every name once, with its frame
// lines made from named channel values.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorvtest {

//! The body's joints in file order with their channels: the root has three positions and
//! three rotations (Z, X, Y), every other joint the three rotations. 18 joints, 57 values.
const std::vector<std::pair<std::string, std::vector<std::string>>> &BvhBodyChannels();

//! The body's HIERARCHY section; its left leg chain gives a hip height of 0.98.
std::string BvhBodyHierarchy();

//! One frame line of the body: the named (joint, channel) values, every other value 0.
std::string BvhFrameLine(const std::map<std::pair<std::string, std::string>, double> &values);

//! A whole file: the body, "Frames:" with the number of lines, the frame time and the lines.
std::string BvhBodyFile(const std::vector<std::string> &lines,
                        const std::string &frameTime = "0.0333333");

//! A file of `frames` frames that are all 0.
std::string BvhStillFile(int frames);

} // namespace qorvtest
