#pragma once
// Helpers shared by the converter's tests.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "entry/KeywordTable.h"

namespace plovertest {

//! UTF-8 <-> wide for test texts.
std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);

//! The keyword.ini that the project ships (source tree), as bytes.
std::string ShippedKeywordBytes();
//! The folder that holds the shipped keyword.ini and Plover.ini (source tree), wide.
std::wstring ShippedFolder();

//! The key=value pairs of section KEYWORD_STRING of UTF-8 ini bytes, read by the test itself
//! (trailing blanks trimmed, outer double quotes removed), in file order.
std::vector<std::pair<std::string, std::wstring>> ParseKeywordSection(const std::string &utf8Bytes);

//! A keyword table loaded from the shipped file; fails the test when it does not load.
plover::KeywordTable ShippedKeywords();

//! ini bytes of section KEYWORD_STRING with every key of the table set to a distinct text
//! ("v0", "v1", ...), with `overrides` (key -> raw value text) replacing or, when the value
//! is null, removing a key.
std::string SmallKeywordIni(const std::map<std::string, const char *> &overrides = {});

} // namespace plovertest
