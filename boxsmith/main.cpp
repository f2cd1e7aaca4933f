// boxsmith: turns the cube list blockparade.txt in the current folder into Wavefront OBJ and
// MTL models. Takes no arguments.
#include "BlockParade.h"

#include <cstdio>

int main() {
    const int code = boxsmith::BlockParade(stdout).run();
    std::fflush(stdout);
    return code;
}
