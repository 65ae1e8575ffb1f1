#!/bin/bash
# Writes the seed corpus of the fuzz harness into fuzz/corpus: one file per command of the
# language, the report with its answers, the failures that the parsers know, the options,
# the JSON report, and --all over link dumps of every shape.
#
#   seed FILE HEADER ARG...
# HEADER is the four header bytes of fuzz_input.h as printf escapes; each ARG is ended
# with a NUL byte. An ARG that starts with the byte 0x01 ($links) starts the link list
# of fuzz_input.h: each later ARG is a link, three bytes of refusal and answers, then its
# name. Run it after a change of the language and commit what changed.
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
eperm='\x04\x00\x00\x00'        # nothing refused; a failing dump fails with EPERM
ebusy='\x10\x00\x00\x00'        # nothing refused; a failing dump fails with EBUSY

# The link list: $links alone is one piece, plain; ${links}X Y gives the links in a piece
# and the variant of the dump (fuzz_input.h). A link's first byte: @ nothing refused,
# E/I/M the interface query refused with EPERM/ENODEV/EOPNOTSUPP, A with EINVAL, F/J the
# protocol query with EPERM/ENODEV, B with EINVAL, C/G/K/O a malformed message. Its
# second and third bytes: the answers (answer_kinds, modulo their number, 20 while the
# tables add no kind of their own: \x01 v35, \x02 v24,
# \x04 t1, \x05 e1, \x06 a plain serial port, \x08 hdlc, \x09 hdlc-eth, \x0a cisco,
# \x0b fr, \x0c ppp, \x0d x25, \x0e a PVC, \x0f an Ethernet PVC, \x10 raw, \x14 none).
links=$'\x01'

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
seed fr-cisco "$none" hdlc0 fr lmi cisco t392 7
# The refusals that get a hint: EBUSY (\x11), EINVAL (\x01), EOPNOTSUPP (\x0d).
seed hint-busy-protocol '\x11\x00\x00\x00' hdlc0 cisco
seed hint-busy-delete '\x11\x00\x00\x00' hdlc0 delete 16
seed hint-create-no-fr '\x01\x00\x00\x00' hdlc0 create ether 16
seed hint-not-hdlc '\x0d\x00\x00\x00' lo hdlc
seed hint-not-hdlc-report '\x0d\x00\x00\x00' -j lo
seed hint-no-private '\x0d\x00\x00\x00' hdlc0 private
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
seed pvc-name "$none" hdlc0 create 16 name fr16
seed pvc-name-ether-delete "$none" hdlc0 delete ether 16 name fr16
seed pvc-name-refused "$refuse1_perm" hdlc0 create 16 name fr16
seed private "$none" hdlc0 private
seed private-refused "$refuse1_perm" hdlc0 private
seed no-command "$none" hdlc0 nonsense
seed format-name "$none" "%s%n%x" fr lmi "%s%s"

# The options: the texts that end the run, options without a name, near misses that are
# names, and options before a report or a command.
seed opt-help "$none" -h
seed opt-help-long "$none" -j --help hdlc0
seed opt-version "$none" -V
seed opt-version-long "$none" --version --all
seed opt-json-alone "$none" -j
seed opt-end-alone "$none" --
seed opt-end-name "$none" -- -j
seed opt-end-twice "$none" -p -- -- v35
seed opt-near-misses '\x00\x01\x08\x05' -J --jsonx hdlc0
seed opt-joined '\x00\x01\x08\x05' -jp hdlc0
seed opt-dashes "$none" --- v35
seed opt-dash "$none" - hdlc
seed opt-pretty-text '\x00\x04\x0b\x21' -p hdlc0
seed opt-json-command "$none" -j hdlc0 v35 clock int rate 64000
seed opt-all-command "$none" -j -p hdlc0 fr lmi ansi
seed opt-all-with-name "$none" -a hdlc0
seed opt-json-long-name "$none" --json sixteen-chars-12

# The JSON report of one interface: every kind of answer, failures, and names that JSON
# must escape.
seed json-v35-hdlc '\x00\x01\x08\x05' -j hdlc0
seed json-t1-fr '\x00\x04\x0b\x21' --json hdlc0
seed json-e1-cisco-pretty '\x00\x05\x0a\x07' -j -p hdlc0
seed json-pvc '\x00\x06\x0e\x2a' -j pvc0
seed json-eth-pvc '\x00\x02\x0f\x33' -p -j pvc1
seed json-unknown '\x00\x07\x10\x09' -j hdlc0
# Record seeds (header byte 3) that fill every member of their kind: Frame Relay with ANSI
# LMI and the DCE flag, with CCITT LMI, raw HDLC with known words, E1 with txint, rate,
# loopback and time slots.
seed json-fr-ansi-dce '\x00\x01\x0b\x06' -j hdlc0
seed json-fr-ccitt '\x00\x01\x0b\x0e' -j -p hdlc0
seed json-hdlc-words '\x00\x01\x08\x0d' -j hdlc0
seed json-hdlc-eth-words '\x00\x01\x09\x0e' -j hdlc0
seed json-e1-txint '\x00\x05\x0c\x03' -j hdlc0
seed json-untouched "$none" -j hdlc0
seed json-no-protocol '\x02\x03\x00\x00' -j hdlc0
seed json-no-physical "$refuse1" -j -p pvc0
seed json-iface-eperm "$refuse1_perm" -j hdlc0
seed json-proto-eperm "$refuse2_perm" -j hdlc0
seed json-refused-ret '\x21\x01\x08\x05' -j hdlc0
seed json-socket-refused "$no_socket" -j hdlc0
seed json-name-quote '\x00\x01\x08\x05' -j 'a"b\c'
seed json-name-control '\x00\x01\x08\x05' -j $'\t\n\x1f\x7f'
seed json-name-utf8 '\x00\x01\x08\x05' -j $'caf\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'
seed json-name-bytes '\x00\x01\x08\x05' -j $'\xff\xc3(\xc0\xaf\xed\xa0\x80'
seed json-name-overlong '\x00\x01\x08\x05' -j $'\xe0\x80\xaf\xf0\x80\x80\xaf'
seed json-name-bounds '\x00\x01\x08\x05' -j $'\xdf\xbf\xe0\x9f\xbf\xe0\xa0\x80\xf0\x8f\xbf\xbf'
seed json-name-bounds-high '\x00\x01\x08\x05' -p -j $'\xed\x9f\xbf\xed\xbf\xbf\xee\x80\x80\xf4\x8f\xbf\xbf'
seed json-link-answers "$none" -j hdlc0 "$links" $'@\x04\x0b''hdlc0'

# --all: the dump's shapes, skipped and failed links, and its failures.
seed all-empty "$none" -a -j
seed all-empty-text "$none" --all
seed all-empty-pretty "$none" -a -p -j "$links"
seed all-two '\x00\x00\x00\x05' -a -j "$links" $'@\x01\x08''hdlc0' $'@\x04\x0b''hdlc1'
seed all-two-pretty '\x00\x00\x00\x21' -a -j -p "$links" $'@\x05\x0a''wan0' $'@\x06\x0e''pvc0'
seed all-two-text '\x00\x00\x00\x05' --all "$links" $'@\x01\x08''hdlc0' $'@\x04\x0b''hdlc1'
seed all-skips '\x00\x00\x00\x07' -a -j "$links" 'Mxxlo' $'@\x01\x08''hdlc0' 'Ixxgone' \
  $'J\x02\x14''eth0' $'@\x02\x0c''hdlc1'
seed all-failures '\x00\x00\x00\x07' -a -j "$links" $'@\x01\x08''hdlc0' 'Exxhdlc1' \
  $'F\x01\x14''hdlc2' $'A\x14\x0d''pvc0' $'B\x01\x14''hdlc3'
seed all-failures-text '\x00\x00\x00\x07' -a "$links" $'@\x01\x08''hdlc0' 'Exxhdlc1' \
  $'F\x01\x14''hdlc2' $'A\x14\x0d''pvc0'
seed all-odd '\x00\x00\x00\x00' -a -j "$links" 'Cxxnoname' 'Gxxopen' 'Kxxgone' 'Oxxlong' \
  $'@\x01\x08''hdlc0' $'@\x01\x08''sixteen-chars-12'
seed all-names '\x00\x00\x00\x05' -a -j -p "$links" $'@\x01\x08''a"b\c' $'@\x01\x08\t\x1f\x7f' \
  $'@\x01\x08\xff\xc3\xa9\xc3' $'@\x01\x08\xe2\x82\xac\xf4\x90\x80\x80'
seed all-pieces '\x00\x00\x00\x05' -a -j "$links"$'\x01' $'@\x01\x08''a0' $'@\x01\x08''a1' \
  $'@\x01\x08''a2' $'@\x01\x08''a3' $'@\x01\x08''a4' $'@\x01\x08''a5' $'@\x01\x08''a6' \
  $'@\x01\x08''a7' $'@\x01\x08''a8' $'@\x01\x08''a9'
seed all-pieces-two "$none" -a "$links"$'\x02' $'@\x01\x08''a0' $'@\x01\x08''a1' \
  $'@\x01\x08''a2'
seed all-socket-refused "$no_socket" -a -j "$links" $'@\x01\x08''hdlc0'
seed all-netlink-refused "$eperm" -a -j "$links"'@A' $'@\x01\x08''hdlc0'
seed all-send-fails "$ebusy" -a -j "$links"'@B' $'@\x01\x08''hdlc0'
seed all-receive-fails "$eperm" -a -j "$links"'@C' $'@\x01\x08''hdlc0'
seed all-ends-in-error "$eperm" -a -j "$links"'@D' $'@\x01\x08''hdlc0' 'Exxhdlc1'
seed all-truncated "$none" -a -j "$links"$'\x01''E' $'@\x01\x08''hdlc0' $'@\x01\x08''hdlc1'
seed all-receives-nothing "$none" -a "$links"'@F' $'@\x01\x08''hdlc0'
seed all-done-apart '\x00\x00\x00\x05' -a -j "$links"'@G' $'@\x01\x08''hdlc0'
seed all-header-refusal "$refuse2_perm" -a -j "$links" $'@\x01\x08''hdlc0' $'@\x01\x08''hdlc1'

# --check: each layer against answers, PVCs over link lists, and the lines it refuses.
seed check-physical '\x00\x01\x08\x05' -c hdlc0 v35 clock int
seed check-physical-json '\x00\x05\x0c\x03' -c -j hdlc0 e1 clock txint rate 2048000 lb
seed check-protocol '\x00\x01\x0a\x07' --check hdlc0 cisco interval 5
seed check-protocol-pretty '\x00\x04\x0b\x21' -c -j -p hdlc0 fr lmi ansi dce
seed check-hdlc '\x00\x01\x08\x0d' -c -j hdlc0 hdlc nrz
seed check-no-protocol '\x02\x03\x00\x00' -c hdlc0 ppp
seed check-iface-eperm "$refuse1_perm" -c hdlc0 x21
seed check-pvc '\x00\x01\x0b\x05' -c hdlc0 create 16 "$links" $'@\x01\x0b''hdlc0' \
  $'@\x14\x0e''pvc0' $'@\x14\x0f''pvceth0'
seed check-pvc-json '\x00\x01\x0b\x05' -c -j hdlc0 delete ether 16 "$links" \
  $'@\x01\x0b''hdlc0' $'@\x14\x0f''pvceth0'
seed check-pvc-name '\x00\x01\x0b\x05' -c -j -p hdlc0 create 16 name fr16 "$links" \
  $'@\x01\x0b''hdlc0' $'@\x14\x0e''pvc0'
seed check-pvc-name-delete '\x00\x01\x0b\x05' -c hdlc0 delete 16 name fr16 "$links" \
  $'@\x14\x0e''fr16'
seed check-pvc-list-fails "$eperm" -c hdlc0 create 16 "$links"'@C' $'@\x01\x0b''hdlc0'
seed check-private "$none" -c hdlc0 private
seed check-rejected "$none" -c -j hdlc0 cisco interval 0
seed check-report "$none" -c hdlc0
seed check-all "$none" -c -a

# -s: the state of one interface from its own request, shaped by the dump's variant (a link
# of the list under the name gives its state), and --all -s from the dump.
seed state-cisco '\x00\x01\x0a\x05' -s hdlc0
seed state-json-pvc '\x00\x06\x0e\x2a' -s -j pvc0
seed state-pretty-eth-pvc '\x00\x02\x0f\x33' --state -j -p pvc1
seed state-alias '\x00\x01\x08\x07' -s 'hdlc0:1' "$links" $'@\x01\x08''hdlc0'
seed state-listed-link '\x00\x01\x0b\x09' -s -j hdlc0 "$links" $'@\x01\x0b''hdlc0'
seed state-failed-query "$refuse2_perm" -s -j hdlc0
seed state-no-socket "$eperm" -s hdlc0 "$links"'@A'
seed state-send-fails "$ebusy" -s -j hdlc0 "$links"'@B'
seed state-receive-fails "$eperm" -s hdlc0 "$links"'@C'
seed state-error "$eperm" -s -j hdlc0 "$links"'@D'
seed state-truncated "$none" -s hdlc0 "$links"'@E'
seed state-nothing "$none" -s -j hdlc0 "$links"'@F'
seed state-command "$none" -s hdlc0 cisco interval 5
seed all-state '\x00\x00\x00\x05' -a -s "$links" $'@\x01\x08''hdlc0' $'@\x06\x0e''pvc0'
seed all-state-json '\x00\x00\x00\x21' -s -a -j "$links" $'@\x05\x0a''wan0' $'@\x06\x0e''pvc0' \
  'Mxxlo'

# -w: a watch over the listed links and a stream of announcements ($event, then its kind, the
# link it announces, its state's variant and a new name): A a link's, B a removal, C lost
# ones, D a signal, T a failure (fuzz_input.h).
event=$'\x02'
seed watch-start '\x00\x00\x00\x05' -w "$links" $'@\x01\x0a''hdlc0' 'Mxxlo' $'A\x14\x0e''pvc0'
seed watch-json-events '\x00\x00\x00\x07' -w -j "$links" $'@\x01\x0a''hdlc0' $'@\x06\x0e''pvc0' \
  "${event}A@A" "${event}A@B" "${event}AAA" "${event}BA@" "${event}A@Awan0" "${event}D@@"
watch_links=("$links" $'@\x01\x0a''hdlc0' $'@\x05\x0b''hdlc1' 'Mxxlo')
seed watch-lost '\x00\x00\x00\x21' -j --watch "${watch_links[@]}" "${event}C@@" "${event}A@C"
seed watch-failure '\x00\x00\x00\x05' -w "${watch_links[@]}" "${event}A@D" "${event}T@@"
seed watch-failed-report '\x00\x00\x00\x05' -w -j "$links" $'F\x01\x0a''hdlc0' "${event}A@A"
seed watch-list-fails "$eperm" -w -j "$links"'@C' $'@\x01\x0a''hdlc0'
seed watch-no-announcements "$eperm" -w "$links"'@A' $'@\x01\x0a''hdlc0'
seed watch-socket-refused "$no_socket" -w -j
seed watch-refused-name "$none" -w hdlc0
seed watch-refused-pretty "$none" -w -p -j
