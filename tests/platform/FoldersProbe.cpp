// Child process for the temporary-folder tests: prints the folder, its mode and a file written
// into it, then exits normally. With "fork", a forked child exits first and the parent reports
// whether the folder survived that. With "die N", it ends itself by signal N instead, as a host
// that is killed.
#include "platform/Folders.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    std::string folder = qorv::platform::TemporaryFolder();
    if (folder.empty())
        return 2;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return 3;
    std::string file = folder + "probe.txt";
    FILE *out = std::fopen(file.c_str(), "w");
    if (!out)
        return 4;
    std::fputs("probe", out);
    std::fclose(out);
    std::printf("%s\n%o\n", folder.c_str(), static_cast<unsigned>(st.st_mode & 07777));
    if (argc > 2 && std::strcmp(argv[1], "die") == 0) {
        std::fflush(stdout);
        std::raise(std::atoi(argv[2]));
        return 5;
    }
    if (argc > 1 && std::strcmp(argv[1], "fork") == 0) {
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0)
            std::exit(0); // runs the exit handlers of the child
        int status = 0;
        waitpid(child, &status, 0);
        std::printf("%s\n", stat(file.c_str(), &st) == 0 ? "kept" : "lost");
    }
    return 0;
}
