"""wantools.wan.info against a fake wanmode."""

import json
import unittest

from ansible_collections.wantools.wan.plugins.modules import info
from ansible_collections.wantools.wan.tests.unit.harness import ModuleCase, answer_for

HDLC0 = {"ifname": "hdlc0", "interface": "v35", "clock": "int", "rate": 64000,
         "loopback": False, "protocol": "fr", "lmi": "ansi", "dce": False, "t391": 10,
         "t392": 15, "n391": 6, "n392": 3, "n393": 4, "up": True, "operstate": "up",
         "carrier": True, "dormant": False}
FR16 = {"ifname": "fr16", "interface": "none", "protocol": "pvc", "ether": False, "dlci": 16,
        "master": "hdlc0", "up": False, "operstate": "down", "carrier": None,
        "dormant": False, "active": False}
ALL = ["-a", "-s", "-j"]


class Info(ModuleCase):
    main = staticmethod(info.main)

    def test_every_interface_in_the_kernels_order_and_by_name(self):
        result = self.run_module({}, [answer_for(ALL, 0, json.dumps([HDLC0, FR16]) + "\n")])
        self.assertFalse(result["changed"])
        self.assertEqual(result["interfaces"], [HDLC0, FR16])
        self.assertEqual(result["by_name"], {"hdlc0": HDLC0, "fr16": FR16})
        self.assertSent(ALL)

    def test_no_interface(self):
        result = self.run_module({}, [answer_for(ALL, 0, "[]\n")], check_mode=True)
        self.assertNotIn("failed", result)
        self.assertEqual(result["interfaces"], [])

    def test_a_failed_report_fails_the_task_with_the_others(self):
        said = "hdlc1: unable to get protocol information: Permission denied\n"
        result = self.run_module({}, [answer_for(ALL, 1, json.dumps([HDLC0]) + "\n", said)])
        self.assertTrue(result["failed"])
        self.assertEqual(result["msg"], said.strip())
        self.assertEqual(result["by_name"], {"hdlc0": HDLC0})

    def test_unreadable_answers(self):
        cases = [
            (answer_for(ALL, 0, "{}\n"), "wanmode gave no JSON that could be read"),
            (answer_for(ALL, 0, ""), "wanmode gave no JSON that could be read"),
            (answer_for(ALL, 1, "", "wanmode: Unable to list interfaces: Permission denied\n"),
             "wanmode: Unable to list interfaces: Permission denied"),
        ]
        for answer, msg in cases:
            with self.subTest(answer=answer):
                result = self.run_module({}, [answer])
                self.assertTrue(result["failed"])
                self.assertEqual(result["msg"], msg)
                self.assertEqual(result.get("interfaces", []), [])

    def test_takes_no_option(self):
        result = self.run_module({"interface": "hdlc0"})
        self.assertTrue(result["failed"])
        self.assertIn("Unsupported parameters", result["msg"])
        self.assertEqual(self.calls, [])


if __name__ == "__main__":
    unittest.main()
