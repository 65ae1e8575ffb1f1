# Compares what the VM reported for each step with what the scenario table
# expects. Usage: awk -f compare.awk EXPECTED RESULTS
#
# Both files hold one block per step:
#   @@step N, then in EXPECTED @@name, @@where and @@run lines, then
#   @@exit STATUS, the sections @@out, @@err and (with a check) @@state,
#   and @@end.
# Lines of a section in RESULTS are "|text" (escaped as run-steps does) or
# "!noeol"; in EXPECTED they are "=|text" (that exact line), "~|regex" (a
# line that the extended regular expression matches) or "*" (any lines
# from here on).
# Prints every failing step with what differs, then the summary line
# "N passed, N failed". Exit status 0 only when no step failed.

function section_ok(want, got,   w, g, nw, ng, i, kind, text) {
  nw = split(want, w, "\n")
  ng = split(got, g, "\n")
  # split() of a text ending in "\n" gives an empty last field.
  if (nw > 0 && w[nw] == "") nw--
  if (ng > 0 && g[ng] == "") ng--
  for (i = 1; i <= nw; i++) {
    if (w[i] == "*")
      return 1
    if (i > ng)
      return 0
    kind = substr(w[i], 1, 1)
    text = substr(w[i], 3)
    if (substr(g[i], 1, 1) != "|")
      return 0
    if (kind == "=" && substr(g[i], 2) != text)
      return 0
    if (kind == "~" && substr(g[i], 2) !~ text)
      return 0
  }
  return ng == nw
}

function show(label, want, got,   w, g, nw, ng, i) {
  nw = split(want, w, "\n")
  ng = split(got, g, "\n")
  if (nw > 0 && w[nw] == "") nw--
  if (ng > 0 && g[ng] == "") ng--
  printf "  %s expected:\n", label
  if (nw == 0) print "    (nothing)"
  for (i = 1; i <= nw; i++) {
    if (w[i] == "*") print "    ... (any further lines)"
    else if (substr(w[i], 1, 1) == "~") print "    ~ " substr(w[i], 3)
    else print "    | " substr(w[i], 3)
  }
  printf "  %s got:\n", label
  if (ng == 0) print "    (nothing)"
  for (i = 1; i <= ng; i++) {
    if (g[i] == "!noeol") print "    (no line end after the last line)"
    else print "    | " substr(g[i], 2)
  }
}

# --- EXPECTED ---
FNR == NR {
  if ($1 == "@@step") { id = $2; order[++nsteps] = id; sect = ""; next }
  if ($1 == "@@name") { name[id] = substr($0, 8); next }
  if ($1 == "@@where") { where[id] = $2; next }
  if ($1 == "@@run") { cmd[id] = substr($0, 7); next }
  if ($1 == "@@exit") { want_exit[id] = $2; next }
  if ($0 == "@@out" || $0 == "@@err" || $0 == "@@state") {
    sect = substr($0, 3)
    want[id, sect] = ""
    has[id, sect] = 1
    next
  }
  if ($0 == "@@end") { sect = ""; next }
  if (sect != "") want[id, sect] = want[id, sect] $0 "\n"
  next
}

# --- RESULTS ---
{ sub(/\r$/, "") }
$1 == "@@step" { rid = $2; got_sect = ""; seen[rid] = 1; next }
$1 == "@@exit" && rid != "" { got_exit[rid] = $2; next }
$0 == "@@out" || $0 == "@@err" || $0 == "@@state" {
  got_sect = substr($0, 3)
  got[rid, got_sect] = ""
  next
}
$0 == "@@end" { got_sect = ""; done[rid] = 1; next }
$0 == "@@done" { finished = 1; next }
got_sect != "" { got[rid, got_sect] = got[rid, got_sect] $0 "\n" }

END {
  passed = failed = 0
  for (i = 1; i <= nsteps; i++) {
    id = order[i]
    if (!done[id]) {
      failed++
      printf "FAIL %s %s (%s)\n  $ %s\n  no result: the VM did not finish this step\n",
        id, name[id], where[id], cmd[id]
      continue
    }
    bad = ""
    if (got_exit[id] != want_exit[id]) bad = bad " exit"
    if (!section_ok(want[id, "out"], got[id, "out"])) bad = bad " out"
    if (!section_ok(want[id, "err"], got[id, "err"])) bad = bad " err"
    if (has[id, "state"] && !section_ok(want[id, "state"], got[id, "state"]))
      bad = bad " state"
    if (bad == "") {
      passed++
      continue
    }
    failed++
    printf "FAIL %s %s (%s)\n  $ %s\n", id, name[id], where[id], cmd[id]
    if (bad ~ / exit/)
      printf "  exit status expected %s, got %s\n", want_exit[id], got_exit[id]
    if (bad ~ / out/) show("stdout", want[id, "out"], got[id, "out"])
    if (bad ~ / err/) show("stderr", want[id, "err"], got[id, "err"])
    if (bad ~ / state/) show("state", want[id, "state"], got[id, "state"])
  }
  if (nsteps > 0 && !finished && failed == 0) {
    print "FAIL the VM did not report the end of the run"
    failed++
  }
  printf "%d passed, %d failed\n", passed, failed
  exit failed > 0 ? 1 : 0
}
