// The keys of the boot settings: IF_WAN_PHYSICAL=... in /etc/wantools/NAME.conf, and
// wan-physical in /etc/network/interfaces, which ifupdown hands the hook as IF_WAN_PHYSICAL.
// read-conf takes them from here and the hook from the words file, which is written from here.
#pragma once

#include <stdint.h>

#include <string_view>

enum class Key : uint8_t { physical, protocol, master, pvc };
inline constexpr int key_count = 4;
// The names, in the order of Key.
inline constexpr std::string_view key_names[key_count] = {"IF_WAN_PHYSICAL", "IF_WAN_PROTOCOL",
                                                          "IF_WAN_MASTER", "IF_WAN_PVC"};
