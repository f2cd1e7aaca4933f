#pragma once
// Text form of a parsed script, shared by qorv_parse_dump and the parser tests. Keep it stable:
// golden files depend on it.
#include <string>

#include "script/Doit.h"
#include "script/Parser.h"

namespace qorvtest {

//! "header version=%.1f encoding=N lines=N" of the parser's last header.
std::string DumpHeader(const qorv::Parser &parser);

//! One "record OBJECT COMMAND wait=N neverwaits=N" line per statement, each followed by one
//! "  KEY "VALUE" type=N state=N number=%g" line per used slot, then
//! "head statements=N progress=N playfromhere=N". Narrow values are written as their bytes,
//! wide ones as UTF-8.
std::string DumpList(const qorv::Doit *head, bool narrow);

//! A number as printf's "%g" in the C locale.
std::string FormatNumber(double value);

//! A log line without its "[date time] " and "[pid] [tid] " groups; the level stays.
//! Lines without the head (continuations of a message) come back unchanged.
std::string CutLogHead(const std::string &line);

} // namespace qorvtest
