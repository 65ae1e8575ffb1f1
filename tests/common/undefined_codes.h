// Codes that the kernel's headers define for no kind, for the tests of how wanmode shows a
// code it has no word for. A code the kernel defines but the tables lack today (such as
// IF_IFACE_X21D or PARITY_CRC32_PR0_CCITT) would be a row tomorrow, and such a test would
// then test that row instead.
#pragma once

#include <cstdint>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include "keywords.h"

// Far past the last code of each family in linux/if.h and linux/hdlc/ioctl.h: the interface
// kinds count up from 0x1000, the protocols from 0x2000, the rest from 0.
inline constexpr uint32_t undefined_interface = 0x1fff;
inline constexpr uint32_t undefined_protocol = 0x2fff;
inline constexpr uint32_t undefined_clock = 0xff;
inline constexpr uint16_t undefined_encoding = 0xff;
inline constexpr uint16_t undefined_parity = 0xff;
inline constexpr uint16_t undefined_lmi = 0xff;
inline constexpr uint8_t undefined_operstate = 0xff;

static_assert(undefined_interface > IF_IFACE_X21D && undefined_interface < IF_PROTO_HDLC);
static_assert(undefined_protocol > IF_PROTO_RAW);
static_assert(undefined_clock > CLOCK_TXFROMRX && undefined_encoding > ENCODING_MANCHESTER &&
              undefined_parity > PARITY_CRC32_PR1_CCITT && undefined_lmi > LMI_CISCO &&
              undefined_operstate > IF_OPER_UP);
// A row that took one of them would make these tests test that row.
static_assert(row_of(interface_kinds, undefined_interface) == nullptr &&
              row_of(protocol_kinds, undefined_protocol) == nullptr &&
              row_of(clock_kinds, undefined_clock) == nullptr &&
              row_of(encoding_kinds, undefined_encoding) == nullptr &&
              row_of(parity_kinds, undefined_parity) == nullptr &&
              row_of(lmi_kinds, undefined_lmi) == nullptr &&
              row_of(operstate_kinds, undefined_operstate) == nullptr);
