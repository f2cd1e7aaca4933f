#pragma once
// This process's open descriptors as the kernel lists them: lets a test see that a failed read
// closed what it opened.
#include <string>

namespace qorvtest {

//! The descriptors of this process whose target (a file's path) holds `part`; every open
//! descriptor for an empty `part`. -1 when they cannot be listed.
int OpenDescriptorsOn(const std::string &part = std::string());

//! The descriptors of this process open on the file `path` itself (its target is `path`); -1
//! when they cannot be listed.
int OpenDescriptorsAt(const std::string &path);

} // namespace qorvtest
