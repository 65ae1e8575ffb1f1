// The version and usage text of wanmode.
#pragma once

#include <stdio.h>

void write_usage(FILE* out);
