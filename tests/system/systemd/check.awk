# Checks what a boot's probe recorded against the case's table.
# Usage: awk -v name=CASE -f check.awk EXPECT RESULTS
#
# RESULTS holds sections, each begun by a line "=== TAG:NAME". Each line of
# EXPECT (blank lines and "#" comments aside) is one check:
#   has SECTION REGEX       a line of SECTION matches the extended regex
#   lacks SECTION REGEX     no line of SECTION matches it
#   count SECTION N REGEX   exactly N lines match it
#   same SECTION SECTION    the two sections hold the same lines
#   before UNIT LINK        UNIT became active (boot:units) before
#                           systemd-networkd first logged about LINK
#                           (boot:networkd): for a card, whose udev event
#                           waits for its unit; a PVC's waits only until the
#                           unit has named it
# Prints "PASS CASE: CHECK" or "FAIL CASE: CHECK" with what was found, a
# line "time CASE: ..." for each "before", and last "N passed, N failed".

function rest(line, n,   i) {
  for (i = 0; i < n; i++)
    sub(/^[^ ]+ +/, "", line)
  return line
}

function matching(section, regex,   n, i, c) {
  c = 0
  n = split(text[section], lines, "\n")
  for (i = 1; i < n; i++)
    if (lines[i] ~ regex)
      c++
  return c
}

# The time in seconds at which UNIT last became active, or -1.
function unit_end(unit,   n, i, f) {
  n = split(text["boot:units"], lines, "\n")
  for (i = 1; i < n; i++) {
    split(lines[i], f, " ")
    if (f[1] == unit && f[4] > 0)
      return f[4] / 1e6
  }
  return -1
}

# The time in seconds of networkd's first line about LINK, or -1.
function networkd_first(link,   n, i, t) {
  n = split(text["boot:networkd"], lines, "\n")
  for (i = 1; i < n; i++)
    if (index(lines[i], "]: " link ": ")) {
      t = lines[i]
      sub(/^\[ */, "", t)
      sub(/\].*/, "", t)
      return t + 0
    }
  return -1
}

function report(ok, check, detail) {
  if (ok) {
    passed++
    print "PASS " name ": " check
  } else {
    failed++
    print "FAIL " name ": " check (detail == "" ? "" : "\n" detail)
  }
}

function show(section,   t) {
  t = text[section]
  if (!(section in text))
    return "  (no section " section ")"
  gsub(/\n/, "\n  | ", t)
  return "  " section ":\n  | " t
}

FNR == NR {
  if ($0 !~ /^[ \t]*(#|$)/)
    checks[++nchecks] = $0
  next
}

{ sub(/\r$/, "") }
/^=== / { current = substr($0, 5); text[current] = text[current]; next }
current != "" { text[current] = text[current] $0 "\n" }

END {
  if (!("end" in text))
    report(0, "the probe recorded everything", "  (the record ends early)")
  for (c = 1; c <= nchecks; c++) {
    split(checks[c], w, " ")
    kind = w[1]
    if (kind == "has" || kind == "lacks") {
      found = matching(w[2], rest(checks[c], 2))
      report(kind == "has" ? found > 0 : found == 0, checks[c], show(w[2]))
    } else if (kind == "count") {
      found = matching(w[2], rest(checks[c], 3))
      report(found == w[3], checks[c], "  found " found "\n" show(w[2]))
    } else if (kind == "same") {
      report((w[2] in text) && text[w[2]] == text[w[3]], checks[c], show(w[2]) "\n" show(w[3]))
    } else if (kind == "before") {
      end = unit_end(w[2])
      first = networkd_first(w[3])
      printf "time %s: %s active at %.3f s, networkd took %s at %.3f s\n", name, w[2], end, w[3], first
      report(end > 0 && first > 0 && end < first, checks[c], show("boot:units") "\n" show("boot:networkd"))
    } else {
      report(0, checks[c], "  (no such check)")
    }
  }
  print passed + 0 " passed, " failed + 0 " failed"
  exit failed > 0
}
