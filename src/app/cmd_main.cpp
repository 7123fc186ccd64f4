#include "orva_version.h"

#include <cstdio>

int main(int, char**) {
    std::printf("ORVA_IDE_Command version %s\n", ORVA_VERSION_STRING);
    return 0;
}
