#pragma once

namespace boxsmith {

// The tool's console messages (UTF-8), printf formats.

//! The list file is missing or cannot be read.
constexpr const char *kListMissing = "error: ファイルblockparade.txtがない\n";
//! A model file could not be opened, written or closed; %s is the file's name.
constexpr const char *kCannotWrite = "error: ファイル%sが書けない\n";
//! Cubes that no model line names; %d is how many.
constexpr const char *kUnnamedCubes = "error: モデル名がないキューブ%d個を書かない\n";
//! A colour word that is not six hexadecimal digits; %d is the list line, %s the word.
constexpr const char *kUnreadColour = "warning: %d行目の色%sが読めない\n";

} // namespace boxsmith
