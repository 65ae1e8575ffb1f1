// What a function writes on a stream, as a string.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

template <typename Write>
std::string captured(Write write) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    write(out);
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}
