/*
 * Passes the arguments to wanmode_main() and returns its result as exit status.
 */
#include "wanmode.h"

int main(int argc, char** argv) {
    return wanmode_main(argc, argv);
}
