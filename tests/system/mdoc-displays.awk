# Writes the displays of an mdoc manual (.Bd -literal or -unfilled up to .Ed,
# and .Dl lines), in order, as a manual of their own: each at the top of a
# section of the name of the one it is in, apart from the others, so that
# "mandoc -T markdown" renders each as a block indented by a tab, with the
# manual's escapes and quoting resolved. (In the whole manual mandoc renders
# some displays as quotes instead.) A line of text before each, "display N",
# gives the line of the manual where its first line is. examples.awk reads
# what mandoc makes of it.
#
# Usage: awk -f mdoc-displays.awk MANUAL

BEGIN {
  print ".Dd January 1, 2000"
  print ".Dt DISPLAYS 7"
  print ".Os"
}

function begin_display(line) {
  if (section != written) {
    print ".Sh " section
    written = section
  }
  # A line of text between two displays keeps them apart.
  print ".Pp"
  print "display " line
}

/^\.Sh[ \t]/ {
  section = $0
  sub(/^\.Sh[ \t]+/, "", section)
  next
}
in_display && /^\.Ed([ \t]|$)/ {
  print ".Ed"
  in_display = 0
  next
}
in_display {
  print
  next
}
/^\.Bd[ \t]+-(literal|unfilled)([ \t]|$)/ {
  begin_display(NR + 1)
  print ".Bd -literal"
  in_display = 1
  next
}
/^\.Dl[ \t]/ {
  begin_display(NR)
  print
}
