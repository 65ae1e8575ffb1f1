"""Runs a module's main() in process, as Ansible would on the target, against the fake
wanmode of this directory, and gives back its result."""

import json
import os
import shutil
import tempfile
import unittest
from unittest import mock

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes

HERE = os.path.dirname(os.path.abspath(__file__))


class ModuleEnded(Exception):
    def __init__(self, result):
        super().__init__(result)
        self.result = result


def exit_json(self, **result):
    result.setdefault("changed", False)
    raise ModuleEnded(result)


def fail_json(self, msg, **result):
    result.setdefault("changed", False)
    result.update(failed=True, msg=msg)
    raise ModuleEnded(result)


def check(interface, words, changed, now=None, then=None):
    """The answer of `wanmode --check -j` for WORDS: status 2 when CHANGED, else 0."""
    answer = {"ifname": interface, "changed": changed, "now": now, "then": then}
    return answer_for(["--check", "-j", "--", interface] + words, 2 if changed else 0,
                      json.dumps(answer) + "\n")


def answer_for(args, rc=0, stdout="", stderr=""):
    return {"args": args, "rc": rc, "stdout": stdout, "stderr": stderr}


def applied(interface, words, rc=0, stderr=""):
    return answer_for(["--", interface] + words, rc, "", stderr)


class ModuleCase(unittest.TestCase):
    """A test of a module: `run(args, answers)` runs it with the fake wanmode answering
    ANSWERS; `self.calls` then holds wanmode's command lines in order."""

    main = None

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        bin_dir = os.path.join(self.work, "bin")
        os.mkdir(bin_dir)
        shutil.copy(os.path.join(HERE, "fake_wanmode"), os.path.join(bin_dir, "wanmode"))
        self.log = os.path.join(self.work, "log")
        self.script = os.path.join(self.work, "script.json")
        environ = {
            "PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
            "FAKE_WANMODE_LOG": self.log,
            "FAKE_WANMODE_SCRIPT": self.script,
        }
        patcher = mock.patch.dict(os.environ, environ)
        patcher.start()
        self.addCleanup(patcher.stop)

    def run_module(self, args, answers=(), check_mode=False, diff=False):
        with open(self.script, "w") as script:
            json.dump(list(answers), script)
        open(self.log, "w").close()
        args = dict(args, _ansible_check_mode=check_mode, _ansible_diff=diff)
        payload = to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": args}))
        with mock.patch.object(basic, "_ANSIBLE_ARGS", payload), \
                mock.patch.object(basic.AnsibleModule, "exit_json", exit_json), \
                mock.patch.object(basic.AnsibleModule, "fail_json", fail_json):
            try:
                type(self).main()
            except ModuleEnded as ended:
                result = ended.result
            else:
                self.fail("the module ended without exit_json or fail_json")
        with open(self.log) as log:
            self.calls = [json.loads(line) for line in log]
        return result

    def assertSent(self, *commands):
        """Exactly COMMANDS were run, in order, checks included."""
        self.assertEqual(self.calls, [list(command) for command in commands])

    def assertSentNothing(self):
        """Only checks were run: nothing reached the kernel."""
        self.assertEqual([call for call in self.calls if call[0] != "--check"], [])
