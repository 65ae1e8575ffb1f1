// A program that takes memory from the C library's heap, for the import check to reject.
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    char* copy = strdup(argv[0]);
    int status = copy != nullptr && copy[0] == '/' ? argc : 0;
    free(copy);
    return status;
}
