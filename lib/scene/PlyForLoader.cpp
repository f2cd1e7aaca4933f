#include "scene/PlyForLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {

namespace {

// The kinds of value as the loader names them; their sizes in a binary file.
enum class Kind { kUnknown, kInt8, kInt16, kInt32, kFloat32, kFloat64 };

Kind KindOf(const std::string &word) {
    static const struct {
        const char *word;
        Kind kind;
    } kKinds[] = {
        {"char", Kind::kInt8},       {"uchar", Kind::kInt8},      {"int8", Kind::kInt8},
        {"uint8", Kind::kInt8},      {"uint", Kind::kInt16},      {"int16", Kind::kInt16},
        {"uint16", Kind::kInt16},    {"short", Kind::kInt16},     {"ushort", Kind::kInt16},
        {"int", Kind::kInt32},       {"long", Kind::kInt32},      {"ulong", Kind::kInt32},
        {"int32", Kind::kInt32},     {"uint32", Kind::kInt32},    {"float", Kind::kFloat32},
        {"float32", Kind::kFloat32}, {"float64", Kind::kFloat64}, {"double", Kind::kFloat64}};
    for (const auto &k : kKinds)
        if (word == k.word)
            return k.kind;
    return Kind::kUnknown;
}

std::size_t SizeOf(Kind kind) {
    switch (kind) {
    case Kind::kInt8:
        return 1;
    case Kind::kInt16:
        return 2;
    case Kind::kInt32:
    case Kind::kFloat32:
        return 4;
    case Kind::kFloat64:
        return 8;
    default:
        return 0;
    }
}

struct Property {
    std::string name;
    std::string typeWord, countWord, itemWord; // as the header gives them
    bool list = false;
    Kind type = Kind::kUnknown, count = Kind::kUnknown, item = Kind::kUnknown;
};

struct Element {
    std::string name;
    std::uint32_t count = 0; // as the loader takes it: atoi into an unsigned count
    std::vector<Property> properties;
};

// A face's corner list, the one list the loader reads.
bool IsCornerList(const Element &element, const Property &property) {
    return property.list && element.name == "face" &&
           (property.name == "vertex_indices" || property.name == "vertex_index");
}

// The header as the loader reads it: lines end at CR, LF or NUL, and one more CR or LF after
// the end is taken with it; words part at spaces and tabs.
struct Header {
    bool binary = false;
    bool bigEndian = false;
    std::vector<Element> elements;
    std::size_t dataAt = 0;   // where a reader of the format finds the data
    bool loaderInStep = true; // whether the loader starts its data there too
    std::size_t loaderAt = 0; // where the loader reads a text file's first record
};

// Words as the loader parts a line: at a space or tab, with the spaces and tabs after it; a
// line that begins with one begins with an empty word.
std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        words.push_back(line.substr(at, end - at));
        while (end < line.size() && (line[end] == ' ' || line[end] == '\t'))
            ++end;
        at = end;
    }
    return words;
}

bool LineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// The line the loader reads from `at`, which moves past it: an LF where a line begins is passed
// over, the line ends at CR, LF or NUL (`end`, at its terminator), and one more CR or LF is
// taken with it. A last line without an end is empty to the loader.
std::string NextLine(const std::string &bytes, std::size_t &at, std::size_t &end) {
    if (at < bytes.size() && bytes[at] == '\n')
        ++at;
    end = at;
    while (end < bytes.size() && !LineEnd(bytes[end]))
        ++end;
    const std::string line = end < bytes.size() ? bytes.substr(at, end - at) : std::string();
    at = end + 1;
    if (end + 1 < bytes.size() && (bytes[end + 1] == '\r' || bytes[end + 1] == '\n'))
        ++at;
    return line;
}

// How a header reads: kRefused when the loader reads no mesh of it anyway and says so at once
// (not a PLY, a format it refuses, a binary value of unknown size); kUnended for a PLY whose
// header never ends, which the loader reads for ever past the end.
enum class HeaderRead { kRead, kRefused, kUnended };

HeaderRead ReadHeader(const std::string &bytes, Header &header) {
    std::size_t at = 0;
    bool first = true, ended = false;
    while (at < bytes.size() && !ended) {
        std::size_t end = 0;
        const std::string line = NextLine(bytes, at, end);
        const std::vector<std::string> words = Words(line);
        if (first) {
            if (line != "ply")
                return HeaderRead::kRefused;
            first = false;
        } else if (!words.empty() && words[0] == "format") {
            if (words.size() < 2) {
                return HeaderRead::kRefused;
            } else if (words[1] == "binary_little_endian" || words[1] == "binary_big_endian") {
                header.binary = true;
                header.bigEndian = words[1] == "binary_big_endian";
            } else if (words[1] != "ascii") {
                return HeaderRead::kRefused;
            }
        } else if (!words.empty() && words[0] == "element") {
            // Words a line lacks are empty to the loader.
            Element element;
            element.name = words.size() > 1 ? words[1] : "";
            element.count =
                static_cast<std::uint32_t>(std::atoi(words.size() > 2 ? words[2].c_str() : ""));
            header.elements.push_back(element);
        } else if (!words.empty() && words[0] == "property" && words.size() < 2 &&
                   !header.elements.empty() && header.binary) {
            return HeaderRead::kRefused; // a value of no kind, whose size the loader cannot know
        } else if (!words.empty() && words[0] == "property" && words.size() > 1 &&
                   !header.elements.empty()) {
            Property property;
            // Words a line lacks are empty to the loader.
            const auto word = [&words](std::size_t i) {
                return i < words.size() ? words[i] : std::string();
            };
            property.list = words[1] == "list";
            if (property.list) {
                property.countWord = word(2);
                property.itemWord = word(3);
                property.count = KindOf(property.countWord);
                property.item = KindOf(property.itemWord);
                property.name = word(4);
                if (header.binary &&
                    (property.count == Kind::kUnknown || property.item == Kind::kUnknown))
                    return HeaderRead::kRefused;
            } else {
                property.typeWord = words[1];
                property.type = KindOf(words[1]);
                property.name = word(2);
                if (header.binary && property.type == Kind::kUnknown)
                    return HeaderRead::kRefused;
            }
            header.elements.back().properties.push_back(property);
        } else if (!words.empty() && words[0] == "end_header") {
            ended = true;
            // The format's data follows the line's end, CR LF or LF; the loader takes one more
            // CR or LF after a lone end with it.
            header.dataAt = end + 1;
            if (bytes.compare(end, 2, "\r\n") == 0)
                header.dataAt = end + 2;
            header.loaderInStep = header.dataAt == at;
            header.loaderAt = at;
        }
    }
    return first ? HeaderRead::kRefused : ended ? HeaderRead::kRead : HeaderRead::kUnended;
}

// The values of a binary file, read as their kinds say (one-byte values unsigned).
class Values {
public:
    Values(const std::string &bytes, std::size_t at, bool bigEndian)
        : m_bytes(bytes), m_at(at), m_bigEndian(bigEndian) {}

    bool Left(std::size_t size) const { return m_bytes.size() - m_at >= size; }
    std::size_t At() const { return m_at; }

    // The value as a count or a corner; NaN when it is none (negative, not whole).
    double Number(Kind kind) {
        const std::size_t size = SizeOf(kind);
        unsigned char raw[8] = {};
        for (std::size_t i = 0; i < size; ++i)
            raw[i] = static_cast<unsigned char>(m_bytes[m_at + (m_bigEndian ? size - 1 - i : i)]);
        m_at += size;
        switch (kind) {
        case Kind::kInt8:
            return raw[0];
        case Kind::kInt16:
            return raw[0] | raw[1] << 8;
        case Kind::kInt32: {
            std::int32_t v;
            std::memcpy(&v, raw, 4);
            return v;
        }
        case Kind::kFloat32: {
            float v;
            std::memcpy(&v, raw, 4);
            return std::trunc(v);
        }
        default: {
            double v;
            std::memcpy(&v, raw, 8);
            return std::trunc(v);
        }
        }
    }
    void Skip(std::size_t size) { m_at += size; }

private:
    const std::string &m_bytes;
    std::size_t m_at;
    bool m_bigEndian;
};

void PutTwoBytes(std::string &out, double value, bool bigEndian) {
    const auto v = static_cast<std::uint16_t>(value);
    const char low = static_cast<char>(v & 0xff), high = static_cast<char>(v >> 8);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
}

// The header of the rewritten file: every element with its count in `counts`, and of its
// properties those the loader reads (one-byte counts and corners made two bytes).
std::string RewrittenHeader(const Header &header, const std::vector<std::uint32_t> &counts) {
    std::string out = header.bigEndian ? "ply\nformat binary_big_endian 1.0\n"
                                       : "ply\nformat binary_little_endian 1.0\n";
    for (std::size_t e = 0; e < header.elements.size(); ++e) {
        const Element &element = header.elements[e];
        out += "element " + element.name + " " + std::to_string(counts[e]) + "\n";
        for (const Property &property : element.properties) {
            if (!property.list) {
                out += "property " + property.typeWord + " " + property.name + "\n";
            } else if (IsCornerList(element, property)) {
                out += "property list ";
                out += property.count == Kind::kInt8 ? "ushort" : property.countWord;
                out += " ";
                out += property.item == Kind::kInt8 ? "ushort" : property.itemWord;
                out += " " + property.name + "\n";
            }
        }
    }
    // CR LF: the loader takes an LF after the CR with the line, never a data byte.
    return out + "end_header\r\n";
}

// Walks a binary file's data as the format lays it out, finding whether the loader must have
// it rewritten (`rewrite`) or it is damaged, and how many records of each element are kept
// (`counts`). With `out` given (and the counts of a walk before), writes it as the loader reads
// it right.
PlyReadiness Walk(const std::string &bytes, const Header &header, std::string *out, bool &rewrite,
                  std::vector<std::uint32_t> &counts) {
    double vertices = 0;
    for (const Element &element : header.elements)
        if (element.name == "vertex")
            vertices += element.count;
    if (out != nullptr)
        *out = RewrittenHeader(header, counts);
    counts.clear();
    Values values(bytes, header.dataAt, header.bigEndian);
    std::string record;
    for (const Element &element : header.elements) {
        std::uint32_t kept = element.properties.empty() ? element.count : 0;
        for (std::uint32_t i = 0; i < element.count && !element.properties.empty(); ++i) {
            record.clear();
            bool keep = true;
            for (const Property &property : element.properties) {
                if (!property.list) {
                    const std::size_t size = SizeOf(property.type);
                    if (!values.Left(size))
                        return PlyReadiness::kDamaged;
                    if (out != nullptr)
                        record.append(bytes, values.At(), size);
                    values.Skip(size);
                    continue;
                }
                if (!values.Left(SizeOf(property.count)))
                    return PlyReadiness::kDamaged;
                const std::size_t countAt = values.At();
                const double n = values.Number(property.count);
                const std::size_t itemSize = SizeOf(property.item);
                if (!(n >= 0) || n > static_cast<double>(bytes.size()) ||
                    !values.Left(static_cast<std::size_t>(n) * itemSize))
                    return PlyReadiness::kDamaged;
                const std::size_t items = static_cast<std::size_t>(n);
                if (!IsCornerList(element, property)) {
                    // Skipped by the loader, by the count's size: right only when the sizes
                    // agree.
                    if (items != 0 && itemSize != SizeOf(property.count))
                        rewrite = true;
                    values.Skip(items * itemSize);
                    continue;
                }
                if (items < 3) {
                    keep = false; // the loader reads three corners of any face
                    rewrite = true;
                }
                if (property.count == Kind::kInt8 && items >= 128)
                    rewrite = true;
                if (out != nullptr) {
                    if (property.count == Kind::kInt8)
                        PutTwoBytes(record, n, header.bigEndian);
                    else
                        record.append(bytes, countAt, SizeOf(property.count));
                }
                for (std::size_t k = 0; k < items; ++k) {
                    const std::size_t itemAt = values.At();
                    const double corner = values.Number(property.item);
                    if (!(corner >= 0 && corner < vertices))
                        return PlyReadiness::kDamaged;
                    if (property.item == Kind::kInt8 && corner >= 128)
                        rewrite = true;
                    if (out == nullptr)
                        continue;
                    if (property.item == Kind::kInt8)
                        PutTwoBytes(record, corner, header.bigEndian);
                    else
                        record.append(bytes, itemAt, itemSize);
                }
            }
            if (keep) {
                ++kept;
                if (out != nullptr)
                    *out += record;
            }
        }
        counts.push_back(kept);
    }
    return PlyReadiness::kReady;
}

// Walks a text file's records as the loader reads them, a line each: whether every corner names
// a vertex. Past the last line the loader reads empty lines (corners 0), and its memory limit
// holds counts the file has no lines for: those are damage only without a vertex for corner 0.
PlyReadiness WalkText(const std::string &bytes, const Header &header) {
    double vertices = 0;
    for (const Element &element : header.elements)
        if (element.name == "vertex")
            vertices += element.count;
    std::size_t at = header.loaderAt;
    for (const Element &element : header.elements) {
        const bool read = element.name == "vertex" || element.name == "face";
        for (std::uint32_t i = 0; i < element.count; ++i) {
            if (at >= bytes.size()) {
                if (element.name != "face")
                    break;
                return vertices > 0 ? PlyReadiness::kReady : PlyReadiness::kDamaged;
            }
            std::size_t end = 0;
            const std::string line = NextLine(bytes, at, end);
            if (!read)
                continue; // passed over a line at a time
            const std::vector<std::string> words = Words(line);
            std::size_t next = 0;
            // Words past the line's last are empty to the loader: a number 0.
            const auto number = [&words, &next]() {
                return next < words.size() ? std::atoi(words[next++].c_str()) : 0;
            };
            for (const Property &property : element.properties) {
                if (!property.list) {
                    ++next;
                    continue;
                }
                const int count = number();
                if (!IsCornerList(element, property)) {
                    next += count > 0 ? static_cast<std::size_t>(count) : 0;
                    continue;
                }
                // The first three whatever the count, then the rest; those past the line's end
                // are 0.
                const std::size_t corners = std::max(3, count);
                for (std::size_t k = 0; k < corners; ++k) {
                    const bool past = next >= words.size();
                    const auto corner = static_cast<std::uint32_t>(number());
                    if (!(corner < vertices))
                        return PlyReadiness::kDamaged;
                    if (past)
                        break; // all the rest are 0 as well
                }
            }
        }
    }
    return PlyReadiness::kReady;
}

} // namespace

PlyReadiness MakePlyReady(std::string &bytes) {
    Header header;
    const HeaderRead read = ReadHeader(bytes, header);
    if (read != HeaderRead::kRead)
        return read == HeaderRead::kUnended ? PlyReadiness::kDamaged : PlyReadiness::kReady;
    if (!header.binary) {
        std::size_t line = 0;
        for (const char c : bytes) {
            line = c == '\r' || c == '\n' ? 0 : line + 1;
            if (line > kPlyLongestLine)
                return PlyReadiness::kLineTooLong;
        }
        return WalkText(bytes, header);
    }
    bool rewrite = !header.loaderInStep;
    std::vector<std::uint32_t> counts;
    const PlyReadiness checked = Walk(bytes, header, nullptr, rewrite, counts);
    if (checked != PlyReadiness::kReady || !rewrite)
        return checked;
    std::string ready;
    ready.reserve(bytes.size() + bytes.size() / 4);
    Walk(bytes, header, &ready, rewrite, counts);
    bytes.swap(ready);
    return PlyReadiness::kRewritten;
}

} // namespace qorv
