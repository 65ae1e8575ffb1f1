#!/bin/bash
# Writes the seed corpus of read-conf's fuzz harness into fuzz/read_conf_corpus: a card
# alone, with PVCs, with other cards' files, and each kind of file that read-conf refuses
# or leaves out with a warning. The form of an input is read_conf_fuzz.cpp's:
#
#   seed FILE CARD FILE...
# CARD is the card's byte as a printf escape (\x00 hdlc0, \x01 hdlc1); each FILE is
# "FLAGS NAME", a line end and the text, all of it as printf's %b reads it; FLAGS is \x00
# read, \x01 refused, \x02 too big, \x03 not a regular file, and \x04 more for the card's
# own file.
# Run it after a change of the form and commit what changed.
set -euo pipefail
cd "$(dirname "$0")" || exit 1
rm -rf read_conf_corpus
mkdir read_conf_corpus

seed() {
  local file=$1 card=$2 part first=1
  shift 2
  {
    printf '%b' "$card"
    for part in "$@"; do
      [ $first -eq 1 ] || printf '\001'
      first=0
      printf '%b' "${part%% *}"
      printf '%b' "${part#* }"
    done
  } >"read_conf_corpus/$file"
}

nl=$'\n'
own="\\x04 $nl"
card="${own}IF_WAN_PHYSICAL=v35 clock int${nl}IF_WAN_PROTOCOL=fr lmi ansi$nl"
fr16="\\x00 fr16${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=16$nl"

seed card-alone '\x00' "$card"
seed card-empty '\x00' "$own"
seed no-card-file '\x00' "$fr16"
seed card-file-faulty '\x00' "${own}IF_WAN_PHYSICAL=v35${nl}IF_WAN_PROTCOL=fr$nl"
seed card-file-of-a-pvc '\x00' "${own}IF_WAN_MASTER=hdlc1${nl}IF_WAN_PVC=16$nl"
seed card-file-refused '\x00' "\\x05 $nl"
seed card-file-too-big '\x00' "\\x06 $nl"
seed card-file-not-regular '\x00' "\\x07 $nl"
seed pvcs '\x00' "$card" "$fr16" \
  "\\x00 br17${nl}IF_WAN_MASTER=\"hdlc0\"\r${nl}IF_WAN_PVC='ether   17'\r$nl" \
  "\\x00 fr20${nl}IF_WAN_PVC=20${nl}IF_WAN_MASTER = hdlc0"
seed pvcs-of-hdlc1 '\x01' "$card" "$fr16" "\\x00 hdlc1${nl}IF_WAN_PHYSICAL=x21$nl" \
  "\\x00 fr1${nl}IF_WAN_MASTER=hdlc1${nl}IF_WAN_PVC=16$nl"
seed other-card-faulty '\x00' "$card" "$fr16" "\\x00 hdlc1${nl}IF_WAN_PHYSCAL=x21$nl"
seed other-pvc-faulty '\x00' "$card" "\\x00 fr1${nl}IF_WAN_MASTER=hdlc1${nl}IF_WAN_PVC='16$nl"
seed dlci-twice '\x00' "$card" "$fr16" "\\x00 fr99${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=016$nl"
seed ether-dlci-twice '\x00' "$card" \
  "\\x00 br17${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=ether 17$nl" \
  "\\x00 br18${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=ether 0017$nl"
seed master-twice '\x00' "$card" \
  "\\x00 fr1${nl}IF_WAN_MASTER=hdlc1${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=1$nl"
seed master-two-words '\x00' "$card" "\\x00 fr1${nl}IF_WAN_MASTER=hdlc0 hdlc1${nl}IF_WAN_PVC=1$nl"
seed master-no-name '\x00' "$card" "\\x00 fr1${nl}IF_WAN_MASTER=../hdlc0${nl}IF_WAN_PVC=1$nl"
seed master-misspelt '\x00' "$card" "\\x00 fr1${nl}IF_WAN_MATER=hdlc0${nl}IF_WAN_PVC=1$nl"
seed pvc-without-master '\x00' "$card" "\\x00 fr1${nl}# IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=1$nl"
seed pvc-without-dlci '\x00' "$card" "\\x00 fr1${nl}IF_WAN_MASTER=hdlc0$nl"
seed pvc-with-protocol '\x00' "$card" \
  "\\x00 fr1${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=1${nl}IF_WAN_PROTOCOL=fr$nl"
seed pvc-faulty '\x00' "$card" "\\x00 fr1${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=1\\\\ 2$nl"
seed pvc-names '\x00' "$card" "\\x00 fr%d${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=1$nl" \
  "\\x00 fr:1${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=2$nl" \
  "\\x00 pvc-of-hdlc0-016${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=3$nl" \
  "\\x00 fr\\xff${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=4$nl"
seed pvc-unreadable '\x00' "$card" "\\x01 fr1$nl" "\\x02 fr2$nl" "\\x03 fr3$nl"
seed values '\x00' \
  "${own}# a comment \\\\\\\\${nl}IF_WAN_PHYSICAL=v35 clock \\\\${nl}  int${nl}IF_WAN_PROTOCOL=\"fr \\\\${nl}lmi\"$nl" \
  "\\x00 fr1${nl}IF_WAN_MASTER=hdlc0\r${nl}IF_WAN_PVC=\xc3\xa9$nl"
seed control-bytes '\x00' "$card" "\\x00 fr1${nl}IF_WAN_MASTER=hdlc0${nl}IF_WAN_PVC=1\\x1b[6\\x00$nl"
