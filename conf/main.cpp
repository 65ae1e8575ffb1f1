/*
 * Hands the arguments to read_conf_main, whose result becomes the exit status.
 */
#include "read_conf.h"

int main(int argc, char** argv) {
    return read_conf_main(argc, argv);
}
