// Ends the other processes named like its first argument and reports through
// its exit code whether that worked: 0 yes, 1 no, 2 wrong use. Tests copy it
// under the name they look for, so that the caller itself matches the name.
#include "system/Utilities.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    return corvane::TerminateOtherInstances(argv[1]) ? 0 : 1;
}
