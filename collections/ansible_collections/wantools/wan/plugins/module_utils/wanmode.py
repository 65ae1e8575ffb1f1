# Copyright: wantools developers
# GNU General Public License v2.0 or later (see https://www.gnu.org/licenses/gpl-2.0.txt)
"""What the modules of wantools.wan share: running wanmode, its check and its refusals."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import shlex

# Linux's longest interface name, in bytes (IFNAMSIZ less its terminating zero).
NAME_BYTES = 15


def link_name_fault(name):
    """Why Linux would refuse NAME for a new interface, or None when it takes it.

    Bytes are judged, as the kernel judges them: its isspace takes 0xa0 for a blank, and
    a '%' makes the name a pattern ("fr%d" becomes fr0).
    """
    raw = name.encode("utf-8", "surrogateescape")
    if not raw:
        return "empty"
    if len(raw) > NAME_BYTES:
        return "longer than 15 bytes"
    if raw in (b".", b".."):
        return "it is . or .."
    for byte in raw:
        if byte == 0x2F:
            return "it holds a slash"
        if byte == 0x3A:
            return "it holds a colon"
        if byte == 0x25:
            return "it holds a percent sign, which Linux takes for a pattern"
        if byte in (0x20, 0xA0):
            return "it holds a blank"
        if byte < 0x20 or byte == 0x7F:
            return "it holds a control character"
    return None


def check_name(module, option, name):
    """Fails the task when NAME, the value of OPTION, is no name Linux takes."""
    fault = link_name_fault(name)
    if fault is not None:
        module.fail_json(msg="%s %r cannot name an interface: %s" % (option, name, fault))


class Wanmode:
    """wanmode on the target, run as a list of words, never through a shell."""

    def __init__(self, module):
        self.module = module
        self.path = module.get_bin_path("wanmode", required=True)

    def command_line(self, args):
        """ARGS as the line an administrator would type."""
        return " ".join(shlex.quote(word) for word in ["wanmode"] + list(args))

    def run(self, args):
        return self.module.run_command([self.path] + list(args), check_rc=False)

    def fail(self, args, rc, out, err, **extra):
        """Fails the task with what wanmode said, its hint included, or how it ended."""
        lines = err.splitlines()
        if lines:
            msg = "; ".join(lines)
        elif rc < 0:
            msg = "wanmode was killed by signal %d" % -rc
        else:
            msg = "wanmode exited with status %d" % rc
        self.module.fail_json(
            msg=msg,
            rc=rc,
            cmd=self.command_line(args),
            stdout=out,
            stderr=err,
            stderr_lines=lines,
            **extra
        )

    def json(self, args, statuses, **extra):
        """Runs ARGS, which print JSON; fails the task unless the status is in STATUSES."""
        rc, out, err = self.run(args)
        if rc not in statuses:
            self.fail(args, rc, out, err, **extra)
        try:
            return rc, json.loads(out)
        except ValueError:
            self.module.fail_json(
                msg="wanmode gave no JSON that could be read",
                rc=rc,
                cmd=self.command_line(args),
                stdout=out,
                stderr=err,
                **extra
            )

    def check(self, interface, words, **extra):
        """What WORDS would change on INTERFACE: wanmode's object of ifname, changed, now
        and then. Nothing is sent. A command that would be refused fails the task."""
        _rc, answer = self.json(["--check", "-j", "--", interface] + words, (0, 2), **extra)
        return answer

    def shows(self, interface, words):
        """What the check of WORDS finds on INTERFACE now, or None when it cannot tell."""
        rc, out, _err = self.run(["--check", "-j", "--", interface] + words)
        try:
            return json.loads(out)["now"] if rc in (0, 2) else None
        except (ValueError, KeyError, TypeError):
            return None

    def diff(self, interface, words, header):
        """The difference that WORDS would make, in the words of wanmode's own report, as
        Ansible shows a diff; None when the check no longer finds one."""
        rc, out, _err = self.run(["--check", "--", interface] + words)
        if rc != 2:
            return None
        sides = {}
        for line in out.splitlines():
            for side in ("now", "then"):
                prefix = "%s: %s: " % (interface, side)
                if line.startswith(prefix):
                    sides[side] = line[len(prefix):] + "\n"
        if len(sides) != 2:
            return None
        return {
            "before": sides["now"],
            "after": sides["then"],
            "before_header": "%s %s now" % (interface, header),
            "after_header": "%s %s then" % (interface, header),
        }

    def apply(self, interface, words):
        """Sends WORDS to INTERFACE; returns wanmode's status, output and errors."""
        return self.run(["--", interface] + words)
