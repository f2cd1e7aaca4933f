/*
 * Turns a parse result into text: the header line, then the records with their slots, then the
 * head's counts. One traversal serves both the narrow and the wide strings of a record, chosen by
 * the caller's flag. CutLogHead works separately on single log lines, removing the parts that
 * change from run to run.
 */
#include "qorv_parse_dump_format.h"

#include <charconv>

#include "foundation/TextEncoding.h"

namespace qorvtest {

namespace {

// A null pointer gets its own spelling, so it differs from an empty string in the dump. Narrow
// bytes pass through in whatever encoding they have.
std::string Text(const char *text) {
    return text ? std::string(text) : std::string("(null)");
}

std::string Text(const wchar_t *text) {
    if (!text)
        return "(null)";
    std::string utf8;
    qorv::ConvertWideToMultiByte(text, utf8, qorv::CODE_KIND_UTF8);
    return utf8;
}

// The member pointers select which strings are read, so both variants share one layout. The head
// and the last node are not printed as records: for head, A, B, tail the output holds A and B, and
// a head without a successor gives no records.
template <class C>
std::string DumpRecords(const qorv::Doit *head, const C *(qorv::Doit::*object)() const,
                        const C *(qorv::Doit::*command)() const, const C *qorv::SParameter::*key,
                        C *qorv::SParameter::*value) {
    std::string out;
    for (const qorv::Doit *record = head ? head->next : nullptr; record && record->next;
         record = record->next) {
        out += "record " + Text((record->*object)()) + " " + Text((record->*command)()) +
               " wait=" + std::to_string(record->Wait()) +
               " neverwaits=" + std::to_string(record->NeverWaits()) + "\n";
        // The first null key ends a record's slots, and any slot after it is not shown.
        for (const qorv::SParameter &slot : record->Parameters()) {
            if (!(slot.*key))
                break;
            out += "  " + Text(slot.*key) + " \"" + Text(slot.*value) +
                   "\" type=" + std::to_string(slot.type) + " state=" + std::to_string(slot.state) +
                   " number=" + FormatNumber(slot.number) + "\n";
        }
    }
    return out;
}

} // namespace

std::string DumpHeader(const qorv::Parser &parser) {
    char version[32];
    // to_chars ignores the locale and writes no terminator, so the string is bounded by r.ptr. One
    // fixed decimal makes 3 print as "3.0".
    const auto r =
        std::to_chars(version, version + sizeof version,
                      static_cast<double>(parser.GetQorvVersion()), std::chars_format::fixed, 1);
    return "header version=" + std::string(version, r.ptr) +
           " encoding=" + std::to_string(static_cast<int>(parser.GetScriptEncoding())) +
           " lines=" + std::to_string(parser.GetScriptHeaderLines()) + "\n";
}

std::string DumpList(const qorv::Doit *head, bool narrow) {
    if (!head)
        return "head (null)\n";
    std::string out =
        narrow ? DumpRecords<char>(head, &qorv::Doit::ObjectC, &qorv::Doit::CommandC,
                                   &qorv::SParameter::keyC, &qorv::SParameter::valueC)
               : DumpRecords<wchar_t>(head, &qorv::Doit::ObjectW, &qorv::Doit::CommandW,
                                      &qorv::SParameter::keyW, &qorv::SParameter::valueW);
    out += "head statements=" + std::to_string(head->StatementLines()) +
           " progress=" + std::to_string(head->ProgressLines()) +
           " playfromhere=" + std::to_string(head->PlayFromHere() ? 1 : 0) + "\n";
    return out;
}

// Six significant digits in general form: 0.25 stays "0.25", while 1234567 becomes "1.23457e+06".
std::string FormatNumber(double value) {
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
}

// Drops the time and both ids but keeps the level, so "[ERROR  ] [  12] [  34] text" after the
// time becomes "[ERROR  ] text". A line that departs from the layout at any point is returned
// whole.
std::string CutLogHead(const std::string &line) {
    // "[yyyy/mm/dd hh:mm:ss] [LEVEL  ] [  pid] [  tid] ": '#' stands for a digit.
    static const std::string date = "[####/##/## ##:##:##] ";
    // The time takes 22 characters and the level field 10, so this check keeps the fixed-position
    // reads below within the line.
    if (line.size() < date.size() + 10)
        return line;
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (date[i] == '#' ? !digit : line[i] != date[i])
            return line;
    }
    const std::size_t level = date.size();
    if (line[level] != '[' || line.compare(level + 8, 2, "] ") != 0)
        return line;
    std::size_t p = level + 10;
    // The ids may have any width, hence the scan. A line of exactly 32 characters ends here, which
    // is why p is tested before it is read.
    for (int group = 0; group < 2; ++group) {
        if (p >= line.size() || line[p] != '[')
            return line;
        ++p;
        bool digits = false;
        while (p < line.size() && (line[p] == ' ' || (line[p] >= '0' && line[p] <= '9'))) {
            digits = digits || line[p] != ' ';
            ++p;
        }
        // Brackets holding only blanks are rejected. When p has reached the end of the line,
        // compare sees an empty piece and fails without throwing.
        if (!digits || line.compare(p, 2, "] ") != 0)
            return line;
        p += 2;
    }
    return line.substr(level, 10) + line.substr(p);
}

} // namespace qorvtest
