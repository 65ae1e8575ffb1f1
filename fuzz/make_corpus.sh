#!/bin/bash
# Writes the seed corpus of the fuzz harness into fuzz/corpus: one file per command of the
# language, the report with its answers, and the failures that the parsers know.
#
#   seed FILE HEADER ARG...
# HEADER is the four header bytes of fuzz_input.h as printf escapes; each ARG is ended
# with a NUL byte. Run it after a change of the language and commit what changed.
set -euo pipefail
cd "$(dirname "$0")" || exit 1
mkdir -p corpus

seed() {
  local file=$1 header=$2
  shift 2
  {
    printf '%b' "$header"
    local arg
    for arg in "$@"; do
      printf '%s\0' "$arg"
    done
  } >"corpus/$file"
}

none='\x00\x00\x00\x00'
refuse1='\x01\x00\x00\x00'      # the first request fails with EINVAL
refuse1_perm='\x05\x00\x00\x00' # the first request fails with EPERM
refuse2_perm='\x06\x00\x00\x00' # the second request fails with EPERM
refuse_ret='\x21\x00\x00\x00'   # the first request returns 1
no_socket='\x0f\x00\x00\x00'    # socket() fails with EOPNOTSUPP

# Without arguments, and the names.
seed usage-none "$none"
seed name-long "$none" sixteen-chars-12 v35
seed name-15 "$none" fifteen-chars-1 v35
seed name-empty "$none" "" hdlc x
seed socket-refused "$no_socket" hdlc0 fr

# The report, with answers for both queries (header bytes 1 and 2 pick the kinds).
seed report-plain "$none" hdlc0
seed report-v35-hdlc '\x00\x01\x08\x05' hdlc0
seed report-t1-fr '\x00\x04\x0b\x21' hdlc0
seed report-e1-cisco '\x00\x05\x0a\x07' hdlc0
seed report-pvc '\x00\x06\x0e\x2a' pvc0
seed report-eth-pvc '\x00\x02\x0f\x33' pvc1
seed report-unknown '\x00\x07\x10\x09' hdlc0
seed report-no-protocol '\x02\x03\x00\x00' hdlc0
seed report-iface-einval "$refuse1" hdlc0
seed report-iface-eperm "$refuse1_perm" hdlc0
seed report-proto-eperm "$refuse2_perm" hdlc0

# Physical.
seed phys-v35 "$none" hdlc0 v35
seed phys-clock-int-rate "$none" hdlc0 v24 clock int rate 2048000 loopback
seed phys-txint "$none" hdlc0 clock txint lb x21
seed phys-t1 "$none" hdlc0 t1 clock ext
seed phys-e1-txfromrx "$none" hdlc0 e1 clock txfromrx loopback
seed phys-rate-max "$none" hdlc0 clock int rate 4294967295
seed phys-rate-zero "$none" hdlc0 clock int rate 0
seed phys-rate-wide "$none" hdlc0 clock int rate 4294967296
seed phys-rate-minus "$none" hdlc0 clock int rate -1
seed phys-rate-space "$none" hdlc0 clock int rate " 7"
seed phys-rate-missing "$none" hdlc0 clock int rate
seed phys-clock-bad "$none" hdlc0 clock INT
seed phys-clock-missing "$none" hdlc0 v35 clock
seed phys-repeat "$none" hdlc0 v35 v24
seed phys-refused "$refuse1_perm" hdlc0 v35 clock ext

# Protocols.
seed proto-hdlc "$none" hdlc0 hdlc nrzi crc16-itu
seed proto-hdlc-eth "$none" hdlc0 hdlc-eth crc32-itu manchester
seed proto-hdlc-repeat "$none" hdlc0 hdlc nrz nrzi
seed proto-cisco "$none" hdlc0 cisco interval 10 timeout 25
seed proto-cisco-range "$none" hdlc0 cisco timeout 101
seed proto-cisco-refused "$refuse_ret" hdlc0 cisco
seed proto-ppp "$none" hdlc0 ppp
seed proto-ppp-extra "$none" hdlc0 ppp extra
seed proto-x25 "$none" hdlc0 x25
seed proto-x25-refused "$refuse1_perm" hdlc0 x25

# Frame Relay.
seed fr-bare "$none" hdlc0 fr
seed fr-ansi "$none" hdlc0 fr lmi ansi t391 15 dce n393 1000
seed fr-ccitt-all "$none" hdlc0 fr lmi ccitt dce t391 1 t392 2 n391 3 n392 4 n393 5
seed fr-none "$none" hdlc0 fr lmi none
seed fr-none-dce "$none" hdlc0 fr lmi none dce
seed fr-lmi-missing "$none" hdlc0 fr lmi
seed fr-lmi-upper "$none" hdlc0 fr lmi ANSI
seed fr-value-missing "$none" hdlc0 fr lmi ansi t391
seed fr-value-range "$none" hdlc0 fr lmi ansi n392 1001
seed fr-refused "$refuse1_perm" hdlc0 fr lmi ansi

# PVCs, the private request, and tokens that form no command.
seed pvc-create "$none" hdlc0 create 16
seed pvc-delete-ether "$none" hdlc0 delete ether 1023
seed pvc-range "$none" hdlc0 create 1024
seed pvc-missing "$none" hdlc0 create ether
seed pvc-alone "$none" hdlc0 delete
seed pvc-refused "$refuse1_perm" hdlc0 create 5
seed pvc-then-private "$none" hdlc0 create 5 private
seed private "$none" hdlc0 private
seed private-refused "$refuse1_perm" hdlc0 private
seed no-command "$none" hdlc0 nonsense
seed format-name "$none" "%s%n%x" fr lmi "%s%s"
