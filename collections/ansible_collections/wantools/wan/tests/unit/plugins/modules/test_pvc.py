"""wantools.wan.pvc against a fake wanmode."""

import os
import subprocess
import unittest

from ansible_collections.wantools.wan.plugins.module_utils.wanmode import link_name_fault
from ansible_collections.wantools.wan.plugins.modules import pvc
from ansible_collections.wantools.wan.tests.unit.harness import (
    ModuleCase, answer_for, applied, check)

FR16 = {"ifname": "fr16", "protocol": "pvc", "ether": False, "dlci": 16, "master": "hdlc0"}

# Names Linux refuses for a new interface, and names it takes that look odd.
REFUSED_NAMES = ["", "1234567890123456", ".", "..", "fr/16", "fr:16", "fr%d", "fr 16",
                 "fr\t16", "fr\n16", "fr\x7f", "fr\x01", "fr\u00e016", "\u00a0"]
TAKEN_NAMES = ["fr16", "123456789012345", "...", ".fr", "fr-16_x", "-j", "fr\u00e916",
               "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e91"]


class Pvc(ModuleCase):
    main = staticmethod(pvc.main)

    def test_commands(self):
        cases = [
            ({"dlci": 16, "name": "fr16"}, ["create", "16", "name", "fr16"]),
            ({"dlci": 17, "ether": True, "name": "fr17"},
             ["create", "ether", "17", "name", "fr17"]),
            ({"dlci": 18, "name": "fr18", "state": "absent"}, ["delete", "18", "name", "fr18"]),
            ({"dlci": 19, "ether": True, "state": "absent"}, ["delete", "ether", "19"]),
            ({"dlci": 1023}, ["create", "1023"]),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                result = self.run_module(dict(args, interface="hdlc0"),
                                         [check("hdlc0", words, True, None, FR16),
                                          applied("hdlc0", words)])
                self.assertTrue(result["changed"])
                self.assertNotIn("failed", result)
                self.assertEqual(result["commands"], ["wanmode -- hdlc0 " + " ".join(words)])
                self.assertSent(["--check", "-j", "--", "hdlc0"] + words, ["--", "hdlc0"] + words)

    def test_in_place_sends_nothing(self):
        words = ["create", "16", "name", "fr16"]
        result = self.run_module({"interface": "hdlc0", "dlci": 16, "name": "fr16"},
                                 [check("hdlc0", words, False, FR16, FR16)])
        self.assertFalse(result["changed"])
        self.assertEqual(result["commands"], [])
        self.assertEqual(len(self.calls), 1)

    def test_check_mode_and_diff(self):
        words = ["delete", "16", "name", "fr16"]
        text = ("hdlc0: now: fr16: Frame-Relay PVC: DLCI 16, master device hdlc0\n"
                "hdlc0: then: no Frame-Relay PVC of DLCI 16\n")
        result = self.run_module(
            {"interface": "hdlc0", "dlci": 16, "name": "fr16", "state": "absent"},
            [check("hdlc0", words, True, FR16, None),
             answer_for(["--check", "--", "hdlc0"] + words, 2, text)],
            check_mode=True, diff=True)
        self.assertTrue(result["changed"])
        self.assertEqual(result["diff"]["before"],
                         "fr16: Frame-Relay PVC: DLCI 16, master device hdlc0\n")
        self.assertEqual(result["diff"]["after"], "no Frame-Relay PVC of DLCI 16\n")
        self.assertIsNone(result["then"])
        self.assertSentNothing()

    def test_refusals_fail_with_wanmodes_message(self):
        create = ["create", "16", "name", "wan16"]
        cases = [
            ([answer_for(["--check", "-j", "--", "hdlc0"] + create, 1, "",
                         "hdlc0: DLCI 16 is fr16\n")], "hdlc0: DLCI 16 is fr16", False),
            ([check("hdlc0", create, True, None, FR16),
              applied("hdlc0", create, 1, "hdlc0: Unable to create PVC: Invalid argument\n"
                      "hdlc0: hint: PVCs need Frame Relay\n")],
             "hdlc0: Unable to create PVC: Invalid argument; hdlc0: hint: PVCs need Frame Relay",
             True),
        ]
        for answers, msg, sent in cases:
            with self.subTest(msg=msg):
                result = self.run_module({"interface": "hdlc0", "dlci": 16, "name": "wan16"},
                                         answers)
                self.assertTrue(result["failed"])
                self.assertFalse(result["changed"])
                self.assertEqual(result["msg"], msg)
                self.assertEqual(len(self.calls), 2 if sent else 1)

    def test_dlci_out_of_range_fails_before_wanmode_runs(self):
        for dlci in (0, 1024, -1, 4294967313):
            with self.subTest(dlci=dlci):
                result = self.run_module({"interface": "hdlc0", "dlci": dlci})
                self.assertTrue(result["failed"])
                self.assertEqual(result["msg"], "dlci %d is out of range: a PVC has a DLCI "
                                 "from 1 to 1023" % dlci)
                self.assertEqual(self.calls, [])

    def test_names_linux_refuses_fail_before_wanmode_runs(self):
        for name in REFUSED_NAMES:
            with self.subTest(name=name):
                result = self.run_module({"interface": "hdlc0", "dlci": 16, "name": name})
                self.assertTrue(result.get("failed"))
                self.assertTrue(result["msg"].startswith("name %r cannot name an interface: "
                                                         % name), result["msg"])
                self.assertEqual(self.calls, [])

    def test_names_linux_takes_are_passed_on(self):
        for name in TAKEN_NAMES:
            with self.subTest(name=name):
                words = ["create", "16", "name", name]
                result = self.run_module({"interface": "hdlc0", "dlci": 16, "name": name},
                                         [check("hdlc0", words, False, FR16, FR16)])
                self.assertNotIn("failed", result)

    def test_bad_choices(self):
        result = self.run_module({"interface": "hdlc0", "dlci": 16, "state": "gone"})
        self.assertIn("value of state must be one of: present, absent", result["msg"])
        self.assertEqual(self.calls, [])


@unittest.skipUnless(os.environ.get("WANTOOLS_WANMODE"), "WANTOOLS_WANMODE names no wanmode")
class SameRuleAsWanmode(unittest.TestCase):
    """The module refuses the names that wanmode itself refuses, no more and no fewer:
    wanmode judges the words before it asks the kernel anything."""

    def test_names(self):
        for name in REFUSED_NAMES + TAKEN_NAMES:
            if "\n" in name:
                continue  # No argument of a playbook's task line holds it apart.
            with self.subTest(name=name):
                run = subprocess.run(
                    [os.environ["WANTOOLS_WANMODE"], "--check", "--", "lo", "create", "16",
                     "name", name], capture_output=True, check=False)
                refused = b"Invalid parameter" in run.stderr
                self.assertEqual(link_name_fault(name) is not None, refused, run.stderr)


if __name__ == "__main__":
    unittest.main()
