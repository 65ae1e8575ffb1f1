# Reads the examples of one document for the sandbox check (sandbox-check.sh)
# and writes them for the VM's run-examples. An example is a session: in the
# README a ```console block; in a manual a display (.Bd -literal, .Dl) whose
# first line begins with a prompt, read from what mdoc-displays.awk and
# "mandoc -T markdown" make of the manual. In a session a line that begins
# with "# " (root) or "$ " (a user) is a command, and the lines after it, up
# to the next command, are what the document shows that it prints. A command
# that ends with a backslash goes on on the next line, and a here-document's
# lines up to its end word belong to its command.
#
# Usage: awk -f examples.awk -v out=DIR -v doc=NAME -v first=N [-v manual=1] FILE
# Writes each example as DIR/NNNN.command (numbered from N), .as ("root" or
# "user"), .shown, .where (the document's name and line), and .fresh before
# the first example of the document and of each "## " section of a README:
# the ports are made fresh before it. Prints the number after the last
# example; exits 1, with a message on standard error, when a session cannot
# be read.

BEGIN {
  n = first
  fresh = 1
  section = ""
  failed = 0
}

function fail(message) {
  printf "%s: %s\n", where_now(), message >"/dev/stderr"
  failed = 1
  exit 1
}

function where_now() {
  return manual ? doc ":" source_line " (" section ")" : doc ":" FNR
}

function write(name, text, file) {
  file = sprintf("%s/%04d.%s", out, n, name)
  printf "%s", text >file
  close(file)
}

# Ends the command being read, if any, and writes it.
function flush() {
  if (command == "")
    return
  if (continued || heredoc != "")
    fail("the command that begins \"" first_line "\" does not end in its session")
  write("command", command)
  write("as", as "\n")
  write("shown", shown)
  write("where", where "\n")
  if (fresh)
    write("fresh", "")
  fresh = 0
  n++
  command = ""
  shown = ""
}

# Notes what a line of a command begins: a continuation or a here-document.
function scan(line, word) {
  continued = line ~ /\\$/
  if (heredoc == "" && match(line, /<<-?[ \t]*['"]?[A-Za-z_][A-Za-z0-9_]*/)) {
    word = substr(line, RSTART + 2, RLENGTH - 2)
    strip = word ~ /^-/
    sub(/^-?[ \t]*['"]?/, "", word)
    heredoc = word
  }
}

function session_line(line, ended) {
  if (heredoc != "") {
    command = command line "\n"
    ended = line
    if (strip)
      sub(/^\t+/, "", ended)
    if (ended == heredoc)
      heredoc = ""
    return
  }
  if (continued) {
    command = command line "\n"
    scan(line)
    return
  }
  if (line ~ /^[#$] /) {
    flush()
    as = substr(line, 1, 1) == "#" ? "root" : "user"
    first_line = line
    where = where_now()
    command = substr(line, 3) "\n"
    scan(substr(line, 3))
    return
  }
  if (command == "")
    fail("a session that does not begin with a command: " line)
  shown = shown line "\n"
}

function end_session() {
  flush()
  in_session = 0
}

# The README: ```console blocks, "## " sections.
!manual && in_fence {
  if ($0 ~ /^ *```[ \t]*$/) {
    if (in_session)
      end_session()
    in_fence = 0
    next
  }
  if (in_session) {
    line = $0
    if (indent != "" && index(line, indent) == 1)
      line = substr(line, length(indent) + 1)
    session_line(line)
  }
  next
}
!manual && /^ *```/ {
  in_fence = 1
  indent = $0
  sub(/```.*/, "", indent)
  info = $0
  sub(/^ *```[ \t]*/, "", info)
  in_session = info ~ /^console([ \t]|$)/
  next
}
!manual && /^## / {
  fresh = 1
  next
}

# A manual, as mdoc-displays.awk and mandoc write it: blocks indented by a tab,
# each after a line "display N" (N its first line in the manual); blank lines
# inside a block are held until the block goes on.
manual && /^display [0-9]+$/ {
  if (in_block && in_session)
    end_session()
  in_block = 0
  blanks = 0
  source_line = $2
  next
}
manual && /^\t/ {
  line = substr($0, 2)
  if (!in_block) {
    in_block = 1
    in_session = line ~ /^[#$] /
  } else {
    for (i = 0; i < blanks; i++) {
      if (in_session)
        session_line("")
      source_line++
    }
    source_line++
  }
  blanks = 0
  if (in_session)
    session_line(line)
  next
}
manual && in_block && /^$/ {
  blanks++
  next
}
manual {
  if (in_block && in_session)
    end_session()
  in_block = 0
  blanks = 0
  if ($0 ~ /^#+ /) {
    section = $0
    sub(/^#+ /, "", section)
  }
}

END {
  if (failed)
    exit 1
  if (in_fence)
    fail("a ``` block that does not end")
  if (in_session)
    end_session()
  print n
}
