// log_demo FOLDER: writes one line of each level, in Japanese, into FOLDER/VynPlayer.log.
#include "foundation/Log.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: log_demo FOLDER\n");
        return 2;
    }
    using qorv::Log;
    // These settings are static, so they hold for each temporary Log made in the loop. The folder
    // is set before Clear, so that clearing concerns the log in FOLDER.
    Log::SetLevel(5);
    Log::SetMode(qorv::E_LANGUAGE_JAPANESE);
    Log::SetDir(argv[1]);
    Log::Clear();
    const struct {
        qorv::E_VYN_CLASS_ID id;
        unsigned int index;
    } rows[] = {{qorv::E_VYN_CLASS_XMLPARSER, 0},
                {qorv::E_VYN_CLASS_QORVPLAYER, 1},
                {qorv::E_VYN_CLASS_QORVOBJECT, 0},
                {qorv::E_VYN_CLASS_EXCLUSIVEACCESS, 0},
                {qorv::E_VYN_CLASS_FILESEARCH, 1}};
    // Arguments in Shift-JIS: 表示ミューテックス, 能.bvh, ソ.bvh
    const char *mutexName =
        "\x95\x5C\x8E\xA6\x83\x7E\x83\x85\x81\x5B\x83\x65\x83\x62\x83\x4E\x83\x58";
    for (const auto &row : rows) {
        // One id and index pair picks both level and message, so they cannot drift apart. In 能 (94
        // 5C) and ソ (83 5C) the second byte equals an ASCII backslash, which bytewise text
        // handling could mistake for one.
        Log(__FILE__,
            __LINE__)(Log::GetLevel(row.id, row.index), Log::GetMessageString(row.id, row.index),
                      row.id == qorv::E_VYN_CLASS_EXCLUSIVEACCESS ? mutexName : "\x94\x5C.bvh",
                      "\x83\x5C.bvh");
    }
    return 0;
}
