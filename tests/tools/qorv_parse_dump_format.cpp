#include "qorv_parse_dump_format.h"

#include <charconv>
#include <regex>

#include "foundation/TextEncoding.h"

namespace qorvtest {

namespace {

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

template <class C>
std::string DumpRecords(const qorv::Doit *head, const C *qorv::Doit::*object,
                        const C *qorv::Doit::*command, const C *qorv::SParameter::*key,
                        C *qorv::SParameter::*value) {
    std::string out;
    for (const qorv::Doit *record = head ? head->next : nullptr; record && record->next;
         record = record->next) {
        out += "record " + Text(record->*object) + " " + Text(record->*command) +
               " wait=" + std::to_string(record->wait) +
               " neverwaits=" + std::to_string(record->neverWaits) + "\n";
        for (const qorv::SParameter &slot : record->parameters) {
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
        narrow ? DumpRecords<char>(head, &qorv::Doit::objectC, &qorv::Doit::commandC,
                                   &qorv::SParameter::keyC, &qorv::SParameter::valueC)
               : DumpRecords<wchar_t>(head, &qorv::Doit::objectW, &qorv::Doit::commandW,
                                      &qorv::SParameter::keyW, &qorv::SParameter::valueW);
    out += "head statements=" + std::to_string(head->statementLines) +
           " progress=" + std::to_string(head->progressLines) +
           " playfromhere=" + std::to_string(head->playFromHere ? 1 : 0) + "\n";
    return out;
}

std::string FormatNumber(double value) {
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
}

std::string CutLogHead(const std::string &line) {
    static const std::regex head(
        R"(^\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\] (\[[A-Z ]{7}\] )\[ *\d+\] \[ *\d+\] )");
    std::smatch match;
    if (!std::regex_search(line, match, head))
        return line;
    return match[1].str() + line.substr(static_cast<std::size_t>(match.length(0)));
}

} // namespace qorvtest
