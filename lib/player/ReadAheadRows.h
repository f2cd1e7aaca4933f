#pragma once
// What the player reads ahead of a line: the table lives beside the frame that walks it.

namespace qorv {

//! Whether a line `object:command` has the file its parameter `key` names read ahead of it by
//! some reader of the player's table (on a player whose scene reads from the disk).
bool ReadsAheadFor(const char *object, const char *command, const char *key);

} // namespace qorv
