# Reads the scenario table (see the head of tests/system/scenarios) and
# writes, under the directory given as -v out=DIR:
#   DIR/steps/NNN/run     the step's command, a shell script
#   DIR/steps/NNN/check   its state check, when it has one
#   DIR/steps/NNN/timeout its time limit in seconds, when it has one
#   DIR/expected          what each step must give, in the framing of
#                         compare.awk
# A malformed table is reported as FILE:LINE: message, exit status 2.

function fail(msg) {
  printf "%s:%d: %s\n", FILENAME, FNR, msg > "/dev/stderr"
  failed = 1
  exit 2
}

# Turns the text of an expected line into the escaped form in which the
# VM reports output: backslashes doubled, tab as \t. In the table, \t is
# a tab, \s a blank, \\ a backslash, and a leading | is dropped (so that
# a line can begin with blanks).
function expected_text(text,   res, c, i) {
  if (substr(text, 1, 1) == "|")
    text = substr(text, 2)
  res = ""
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "\t") {
      res = res "\\t"
    } else if (c == "\\") {
      c = substr(text, ++i, 1)
      if (c == "t" || c == "\\")
        res = res "\\" c
      else if (c == "s")
        res = res " "
      else
        fail("unknown escape \\" c " (use \\t, \\s or \\\\)")
    } else {
      res = res c
    }
  }
  return res
}

function finish_step(   dir) {
  if (!in_step)
    return
  if (run == "")
    fail("step \"" name "\" has no run line")
  if (has_state && check == "")
    fail("step \"" name "\" expects a state but has no check line")
  dir = out "/steps/" sprintf("%03d", count)
  system("mkdir -p '" dir "'")
  printf "%s\n", run > (dir "/run")
  close(dir "/run")
  if (limit != "") {
    printf "%s\n", limit > (dir "/timeout")
    close(dir "/timeout")
  }
  if (check != "") {
    printf "%s\n", check > (dir "/check")
    close(dir "/check")
  }
  printf "@@step %03d\n@@name %s\n@@where %s:%d\n@@run %s\n@@exit %d\n",
    count, name, step_file, step_line, first_run, status > expected
  printf "@@out\n%s@@err\n%s", sect["out"], sect["err"] > expected
  if (check != "")
    printf "@@state\n%s", sect["state"] > expected
  printf "@@end\n" > expected
  in_step = 0
}

BEGIN {
  if (out == "") {
    print "scenarios.awk: -v out=DIR is missing" > "/dev/stderr"
    exit 2
  }
  expected = out "/expected"
  system("rm -rf '" out "/steps' && mkdir -p '" out "/steps'")
  printf "" > expected
}

/^#/ { next }

/^[ \t]*$/ { finish_step(); next }

{
  key = $1
  value = $0
  sub(/^[^ \t]+[ \t]*/, "", value)

  if (key == "step") {
    if (in_step)
      fail("a step begins inside step \"" name "\" (steps are separated by a blank line)")
    in_step = 1
    count++
    name = value
    step_file = FILENAME
    step_line = FNR
    run = check = first_run = limit = ""
    status = 0
    has_state = 0
    sect["out"] = sect["err"] = sect["state"] = ""
    open_sect["out"] = open_sect["err"] = open_sect["state"] = 1
    next
  }
  if (!in_step)
    fail("\"" key "\" outside a step (a step begins with a step line)")

  if (key == "run") {
    run = run == "" ? value : run "\n" value
    if (first_run == "")
      first_run = value
  } else if (key == "check") {
    check = check == "" ? value : check "\n" value
  } else if (key == "timeout") {
    if (value !~ /^[0-9]+$/)
      fail("timeout wants a number of seconds")
    limit = value
  } else if (key == "exit") {
    if (value !~ /^[0-9]+$/)
      fail("exit wants a number")
    status = value + 0
  } else if (match(key, /^(out|err|state)(~|\.\.\.)?$/)) {
    base = key
    sub(/[~.]+$/, "", base)
    if (!open_sect[base])
      fail(base "... must be the last " base " line of a step")
    if (base == "state")
      has_state = 1
    if (key ~ /\.\.\.$/) {
      sect[base] = sect[base] "*\n"
      open_sect[base] = 0
    } else if (key ~ /~$/) {
      sect[base] = sect[base] "~|" value "\n"
    } else {
      sect[base] = sect[base] "=|" expected_text(value) "\n"
    }
  } else {
    fail("unknown keyword \"" key "\"")
  }
}

END {
  if (failed)
    exit 2
  finish_step()
  close(expected)
  if (count == 0) {
    print FILENAME ": no steps" > "/dev/stderr"
    exit 2
  }
}
