# shellcheck shell=sh
# Helpers of the steps of named PVCs under races and odd names (../pvc-races): runs of
# wanmode at once on one card, and what they leave on it. POSIX sh for busybox; sourced
# by a step after lib.sh, which then counts its rounds in `round`.
faults=0
round=0

# The PVCs made by hand before the races, one a line as pvcs writes them: every round
# must leave them as they are.
hand_pvcs='hand16 ether 16
keep30 plain 30'

# The card's PVCs, one a line "NAME KIND DLCI" (KIND plain or ether), in byte order, as
# the report of every interface shows them.
pvcs() {
  wanmode --all | awk '
    /^[^\t]/ { name = $0; sub(/: .*/, "", name) }
    /^\tFrame-Relay PVC/ {
      dlci = $0
      sub(/.*DLCI /, "", dlci)
      sub(/,.*/, "", dlci)
      print name, (/Ethernet/ ? "ether" : "plain"), dlci
    }' | LC_ALL=C sort
}

# Whether the card's PVCs are the hand-made ones and those of the lines given, no more.
# The steps pass the lines; none is the hand-made ones alone.
# shellcheck disable=SC2120
pvcs_are() {
  [ "$(pvcs)" = "$(printf '%s\n' "$hand_pvcs" "$@" | sed '/^$/d' | LC_ALL=C sort)" ]
}

# Counts a fault of the round and tells the first few, with the card's PVCs then.
fault() {
  faults=$((faults + 1))
  if [ "$faults" -le 5 ]; then
    echo "round $round: $*; PVCs: $(pvcs | tr '\n' ',')"
  fi
}

# Starts each argument, the words after "wanmode hdlc0", as a run of its own, all at
# once, and waits for them all. Run K's exit status and messages are then in
# /tmp/race/K.status and /tmp/race/K.err. Each run waits for a line of the FIFO
# /tmp/race/go, and the lines come in one write once all are waiting, so that their
# requests meet.
race() {
  rm -rf /tmp/race
  mkdir /tmp/race
  mkfifo /tmp/race/go
  # Open for reading and writing, the FIFO keeps the lines that a run comes late for.
  exec 3<>/tmp/race/go
  _k=0
  for _words in "$@"; do
    _k=$((_k + 1))
    # The words are split as on a command line.
    # shellcheck disable=SC2086
    (
      exec 3>&-
      read -r _ </tmp/race/go
      wanmode hdlc0 $_words 2>"/tmp/race/$_k.err"
      echo "$?" >"/tmp/race/$_k.status"
    ) &
  done
  sleep 0.1
  printf '%s\n' "$@" >&3
  wait
  exec 3>&-
}

# What run K of the last race gave: its status, then its messages, on one line.
outcome() {
  printf '%s %s' "$(cat "/tmp/race/$1.status")" "$(tr '\n' '|' <"/tmp/race/$1.err")"
}

# Runs 1 to N of the last race all ended with status 0 and no message, or each fault
# is counted.
all_succeeded() {
  _k=1
  while [ "$_k" -le "$1" ]; do
    [ "$(outcome "$_k")" = "0 " ] || fault "run $_k: $(outcome "$_k")"
    _k=$((_k + 1))
  done
}

# The line of the faults of a step's rounds.
faults_of() {
  echo "$1 rounds, $faults faults"
}

# Puts NAME through a create, the report, a second create, a delete, the take-over of a
# PVC of the kernel's name and its delete, on DLCIs 40 and 41. Says "LABEL: refused"
# when each command was refused with "Invalid parameter" before the card's PVCs changed,
# "LABEL: works" when each did its part, else "LABEL: " and what went wrong.
#   try_name LABEL NAME
try_name() {
  _before=$(pvcs)
  _refused="hdlc0: Invalid parameter: $2"
  if ! _create=$(wanmode hdlc0 create 40 name "$2" 2>&1); then
    _delete=$(wanmode hdlc0 delete 40 name "$2" 2>&1) && _delete="status 0: $_delete"
    if [ "$_create" != "$_refused" ] || [ "$_delete" != "$_refused" ]; then
      echo "$1: create: $_create; delete: $_delete"
    elif [ "$(pvcs)" != "$_before" ]; then
      echo "$1: refused, but the PVCs changed: $(pvcs | tr '\n' ',')"
    else
      echo "$1: refused"
    fi
    return
  fi
  _fault=
  [ -z "$_create" ] || _fault="$_fault create said $_create;"
  [ "$(wanmode -- "$2" 2>&1 | tail -n 1)" = "$(printf '\tFrame-Relay PVC: DLCI 40, master device hdlc0')" ] ||
    _fault="$_fault its report is $(wanmode -- "$2" 2>&1);"
  pvcs | grep -Fqx -e "$2 plain 40" || _fault="$_fault not in the list;"
  wanmode hdlc0 create 40 name "$2" || _fault="$_fault the second create failed;"
  wanmode hdlc0 delete 40 name "$2" || _fault="$_fault the delete failed;"
  [ "$(pvcs)" = "$_before" ] || _fault="$_fault the delete left $(pvcs | tr '\n' ',');"
  wanmode hdlc0 create 41 || _fault="$_fault the kernel's PVC failed;"
  wanmode hdlc0 create 41 name "$2" || _fault="$_fault the take-over failed;"
  pvcs | grep -Fqx -e "$2 plain 41" || _fault="$_fault not in the list after the take-over;"
  wanmode hdlc0 delete 41 name "$2" || _fault="$_fault its delete failed;"
  [ "$(pvcs)" = "$_before" ] || _fault="$_fault the PVCs are $(pvcs | tr '\n' ',');"
  echo "$1: ${_fault:-works}"
}

# Deletes by its name every PVC but those made by hand, so that the next round finds the
# card as the first did, whatever a fault left; counts a fault when one stays.
clean_card() {
  pvcs | while read -r _name _kind _dlci; do
    printf '%s\n' "$hand_pvcs" | grep -Fqx -e "$_name $_kind $_dlci" && continue
    if [ "$_kind" = ether ]; then
      wanmode hdlc0 delete ether "$_dlci" name "$_name"
    else
      wanmode hdlc0 delete "$_dlci" name "$_name"
    fi
  done
  # shellcheck disable=SC2119
  pvcs_are || fault "the card is not clean"
}
