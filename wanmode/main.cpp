#include "wanmode.h"

int main(int argc, char** argv) {
    wanmode_main(argc, argv);
}
