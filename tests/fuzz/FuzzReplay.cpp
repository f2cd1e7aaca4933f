// The main of a fuzz target in the test build: its oracle (the same LLVMFuzzerTestOneInput that
// libFuzzer drives in scripts/fuzz.sh) once for each input, in this process, with no fuzzer and
// no sanitizer, so that an oracle that no longer holds a rule fails in ctest.
//
//   fuzz_x [-dict=FILE]... PATH...
//
// A PATH is a file or a folder (every file under it, in name order). Each entry of a
// dictionary runs alone, then spliced into a few of the inputs. An oracle fails by aborting or
// trapping, and a hung input is cut off after a minute; either way the input's name is the last
// line on stderr.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

// What runs now, for the signal handler: a fixed buffer, since it may not allocate.
char g_current[1024];

const unsigned kSecondsPerInput = 60;

void Say(const char *text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void OnFatal(int signal) {
    Say(signal == SIGALRM ? "\nreplay: HUNG (over a minute) on " : "\nreplay: FAILED on ");
    Say(g_current);
    Say("\n");
    if (signal == SIGALRM)
        _exit(3);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void Name(const std::string &name) {
    const std::size_t size = std::min(name.size(), sizeof g_current - 1);
    std::memcpy(g_current, name.data(), size);
    g_current[size] = '\0';
}

void Run(const std::string &name, const std::string &bytes) {
    Name(name);
    alarm(kSecondsPerInput);
    // A copy of its own, as libFuzzer hands it: a read past the end lands past the heap block.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    static const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(data.empty() ? &none : data.data(), data.size());
    alarm(0);
}

bool ReadWhole(const std::string &path, std::string &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

//! Every file at or under the path, in name order; false when the path is missing.
bool Collect(const std::string &path, std::vector<std::string> &files) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return true;
    }
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (!Collect(path + "/" + name, files))
            return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

//! The entries of a libFuzzer dictionary: `name="value"` or `"value"` a line, with \\, \" and
//! \xNN escapes; blank lines and "#" comments skipped. False on a line it cannot read, so that
//! a broken dictionary fails here as it would in libFuzzer.
bool ReadDictionary(const std::string &path,
                    std::vector<std::pair<std::string, std::string>> &out) {
    std::string text;
    if (!ReadWhole(path, text))
        return false;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const std::size_t open = line.find('"');
        if (open == std::string::npos || line.size() < open + 2 || line.back() != '"') {
            std::fprintf(stderr, "replay: %s:%zu: not an entry\n", path.c_str(), lineNumber);
            return false;
        }
        std::string value;
        for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
            if (line[i] != '\\') {
                value += line[i];
                continue;
            }
            if (i + 2 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
                value += line[++i];
            } else if (i + 4 < line.size() && line[i + 1] == 'x' && HexDigit(line[i + 2]) >= 0 &&
                       HexDigit(line[i + 3]) >= 0) {
                value += static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
                i += 3;
            } else {
                std::fprintf(stderr, "replay: %s:%zu: a bad escape\n", path.c_str(), lineNumber);
                return false;
            }
        }
        out.emplace_back(path.substr(path.find_last_of('/') + 1) + ":" + std::to_string(lineNumber),
                         value);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> dictionaries;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, 6, "-dict=") == 0)
            dictionaries.push_back(arg.substr(6));
        else
            paths.push_back(arg);
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: %s [-dict=FILE]... PATH...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> files;
    for (const std::string &path : paths) {
        if (!Collect(path, files)) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string &path : dictionaries)
        if (!ReadDictionary(path, entries)) {
            std::fprintf(stderr, "replay: cannot read the dictionary %s\n", path.c_str());
            return 2;
        }
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const std::string &path : files) {
        std::string bytes;
        if (!ReadWhole(path, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        inputs.emplace_back(path, std::move(bytes));
    }

    for (const int signal : {SIGABRT, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGTRAP, SIGALRM})
        ::signal(signal, OnFatal);
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    std::size_t runs = 0;
    for (const auto &input : inputs) {
        Run(input.first, input.second);
        ++runs;
    }
    // Each entry alone, in front of one input and inside two others, the inputs and the place
    // moving with the entry: every entry meets the inputs' bytes, in a run time that stays
    // that of a few runs an entry.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const auto &entry = entries[e];
        Run(entry.first + " alone", entry.second);
        ++runs;
        if (inputs.empty())
            continue;
        const auto &front = inputs[e % inputs.size()];
        Run(entry.first + " in front of " + front.first, entry.second + front.second);
        ++runs;
        for (std::size_t k = 1; k <= 2; ++k) {
            const auto &input = inputs[(e * 7 + k) % inputs.size()];
            const std::size_t at = input.second.size() * ((e + k) % 7 + 1) / 8;
            std::string spliced = input.second;
            spliced.insert(at, entry.second);
            Run(entry.first + " at byte " + std::to_string(at) + " of " + input.first, spliced);
            ++runs;
        }
    }
    std::fprintf(stderr, "replay: %zu runs (%zu inputs, %zu dictionary entries): all held\n", runs,
                 inputs.size(), entries.size());
    return 0;
}
