// The entry of wanmode: the whole run for an argument vector.
#pragma once

[[noreturn]] void wanmode_main(int argc, char** argv);
