// The version and usage text of wanmode, its grammar built from the keyword tables.
#pragma once

#include <stdio.h>

void write_usage(FILE* out);
