"""Each module's DOCUMENTATION, EXAMPLES and RETURN hold what its arguments are:
names, types, choices, defaults, required, as ansible-doc shows them to the user."""

import os
import unittest
from unittest import mock

import yaml
from ansible.module_utils.common import arg_spec

from ansible_collections.wantools.wan.plugins.modules import hdlc, info, pvc

MODULES = {"hdlc": hdlc, "pvc": pvc, "info": info}


class Captured(Exception):
    pass


def module_arguments(module):
    """What the module's main() gives AnsibleModule: its arguments and their rules."""
    seen = {}

    def capture(**kwargs):
        seen.update(kwargs)
        raise Captured()

    with mock.patch.object(module, "AnsibleModule", side_effect=capture):
        try:
            module.main()
        except Captured:
            pass
    return seen


class Documentation(unittest.TestCase):
    def test_options_match_the_arguments(self):
        for name, module in MODULES.items():
            doc = yaml.safe_load(module.DOCUMENTATION)
            arguments = module_arguments(module)
            taken = arguments["argument_spec"]
            with self.subTest(module=name):
                self.assertEqual(doc["module"], name)
                self.assertTrue(arguments.get("supports_check_mode"))
                options = doc.get("options") or {}
                self.assertEqual(sorted(options), sorted(taken))
            for option, documented in options.items():
                argument = taken[option]
                with self.subTest(module=name, option=option):
                    self.assertTrue(documented.get("description"))
                    self.assertEqual(documented.get("type", "str"), argument.get("type", "str"))
                    self.assertEqual(documented.get("required", False),
                                     argument.get("required", False))
                    self.assertEqual(documented.get("default"), argument.get("default"))
                    self.assertEqual(documented.get("choices"), argument.get("choices"))
                    self.assertEqual(documented.get("elements"), argument.get("elements"))

    def test_return_values_are_described(self):
        for name, module in MODULES.items():
            returned = yaml.safe_load(module.RETURN)
            for key, value in returned.items():
                with self.subTest(module=name, key=key):
                    self.assertTrue(value.get("description"))
                    self.assertIn(value.get("returned"), ("always", "failed"))
                    self.assertIn(value.get("type"), ("dict", "list", "str"))

    def test_examples_pass_the_modules_own_validation(self):
        for name, module in MODULES.items():
            arguments = module_arguments(module)
            rules = dict((key, value) for key, value in arguments.items()
                         if key not in ("argument_spec", "supports_check_mode"))
            validator = arg_spec.ArgumentSpecValidator(arguments["argument_spec"], **rules)
            tasks = [task for task in yaml.safe_load(module.EXAMPLES)
                     if "wantools.wan." + name in task]
            self.assertTrue(tasks, name)
            for task in tasks:
                with self.subTest(module=name, task=task["name"]):
                    result = validator.validate(task["wantools.wan." + name] or {})
                    self.assertEqual(result.error_messages, [])


@unittest.skipUnless(os.environ.get("WANTOOLS_WORDS"), "WANTOOLS_WORDS names no words file")
class SameWordsAsWanmode(unittest.TestCase):
    """The choices are wanmode's own words, as the build writes them for the hook."""

    def setUp(self):
        with open(os.environ["WANTOOLS_WORDS"]) as words:
            self.words = dict((line.split()[0], line.split()[1:]) for line in words)

    def test_choices(self):
        for option, line in [("physical", "interface"), ("clock", "clock"),
                             ("protocol", "protocol"), ("encoding", "encoding"),
                             ("parity", "parity"), ("lmi", "lmi")]:
            with self.subTest(option=option):
                self.assertEqual(sorted(hdlc.ARGUMENTS[option]["choices"]),
                                 sorted(self.words[line]))

    def test_the_settings_of_each_protocol(self):
        belongs = dict(hdlc.PROTOCOL_OPTIONS)
        for line, names in [("keepalive-value", ["interval", "timeout"]),
                            ("lmi-value", list(hdlc.LMI_VALUES))]:
            with self.subTest(line=line):
                self.assertEqual(self.words[line], names)
        for name in ("encoding", "parity"):
            self.assertEqual(list(belongs[name]), self.words["protocol-raw-hdlc"])
        for name in self.words["keepalive-value"]:
            self.assertEqual(list(belongs[name]), self.words["protocol-cisco"])
        for name in ["lmi", "dce"] + self.words["lmi-value"]:
            self.assertEqual(list(belongs[name]), self.words["protocol-frame-relay"])
        self.assertEqual(hdlc.CLOCK_WORDS, tuple(self.words["clock"]))
        self.assertEqual(hdlc.INTERFACE_WORDS, tuple(self.words["interface"]))
        self.assertEqual(sorted(pvc.pvc_words({"state": s, "ether": False, "dlci": 1})[0]
                                for s in ("present", "absent")), sorted(self.words["pvc"]))


if __name__ == "__main__":
    unittest.main()
