"""wantools.wan.hdlc against a fake wanmode: what it asks, what it sends, what it says."""

import unittest

from ansible_collections.wantools.wan.plugins.modules import hdlc
from ansible_collections.wantools.wan.tests.unit.harness import (
    ModuleCase, answer_for, applied, check)

CISCO = {"protocol": "cisco", "interval": 10, "timeout": 25}
FR = {"protocol": "fr", "lmi": "ansi", "dce": False, "t391": 10, "t392": 15, "n391": 6,
      "n392": 3, "n393": 4}
V35 = {"interface": "v35", "clock": "int", "rate": 64000, "loopback": False}
X21 = {"interface": "x21", "clock": "ext", "loopback": False}
BUSY = ("hdlc0: Unable to set FR protocol information: Device or resource busy\n"
        "hdlc0: hint: the interface is up; its protocol can be set only while it is down "
        "(ip link set hdlc0 down)\n")


class Words(unittest.TestCase):
    """The options become wanmode's words, in an order that wanmode takes."""

    CASES = [
        ({"physical": "v35"}, ["v35"], None),
        ({"physical": "e1", "clock": "int", "rate": 2048000, "loopback": True},
         ["e1", "clock", "int", "rate", "2048000", "loopback"], None),
        ({"clock": "ext", "loopback": False}, ["clock", "ext"], None),
        ({"loopback": True}, ["loopback"], None),
        ({"protocol": "hdlc-eth", "parity": "crc32-itu", "encoding": "nrzi"}, None,
         ["hdlc-eth", "nrzi", "crc32-itu"]),
        ({"protocol": "cisco", "timeout": 15, "interval": 5}, None,
         ["cisco", "interval", "5", "timeout", "15"]),
        ({"protocol": "fr", "lmi": "ccitt", "dce": True, "n393": 5, "t391": 15}, None,
         ["fr", "lmi", "ccitt", "dce", "t391", "15", "n393", "5"]),
        ({"protocol": "fr", "lmi": "cisco", "dce": False}, None, ["fr", "lmi", "cisco"]),
        ({"protocol": "ppp", "physical": "x21"}, ["x21"], ["ppp"]),
    ]

    def test_words(self):
        for params, physical, protocol in self.CASES:
            with self.subTest(params=params):
                self.assertEqual(hdlc.physical_words(params), physical)
                self.assertEqual(hdlc.protocol_words(params), protocol)

    def test_settings_back_to_words(self):
        cases = [
            (V35, ["v35", "clock", "int", "rate", "64000"]),
            (dict(X21, loopback=True), ["x21", "clock", "ext", "loopback"]),
            # No type word: the generic type; the default clock source: no clock word.
            ({"interface": None, "clock": "unknown", "clock_code": 0, "loopback": False}, []),
            ({"interface": "unknown", "interface_code": 9}, None),
            ({"interface": "v35", "clock": "unknown", "clock_code": 7, "loopback": False}, None),
        ]
        for settings, words in cases:
            with self.subTest(settings=settings):
                self.assertEqual(hdlc.words_of_settings(settings), words)


class Hdlc(ModuleCase):
    main = staticmethod(hdlc.main)

    def test_in_place_sends_nothing(self):
        result = self.run_module(
            {"interface": "hdlc0", "protocol": "cisco"},
            [check("hdlc0", ["cisco"], False, CISCO, CISCO)])
        self.assertFalse(result["changed"])
        self.assertEqual(result["commands"], [])
        self.assertSent(["--check", "-j", "--", "hdlc0", "cisco"])

    def test_change_is_sent_after_the_check(self):
        words = ["fr", "lmi", "ansi"]
        result = self.run_module(
            {"interface": "hdlc0", "protocol": "fr", "lmi": "ansi"},
            [check("hdlc0", words, True, CISCO, FR), applied("hdlc0", words)])
        self.assertTrue(result["changed"])
        self.assertNotIn("failed", result)
        self.assertEqual(result["now"], CISCO)
        self.assertEqual(result["then"], FR)
        self.assertEqual(result["commands"], ["wanmode -- hdlc0 fr lmi ansi"])
        self.assertSent(["--check", "-j", "--", "hdlc0"] + words, ["--", "hdlc0"] + words)

    def test_only_the_layer_that_differs_is_sent(self):
        result = self.run_module(
            {"interface": "hdlc0", "physical": "v35", "clock": "int", "protocol": "fr"},
            [check("hdlc0", ["v35", "clock", "int"], False, V35, V35),
             check("hdlc0", ["fr"], True, CISCO, FR), applied("hdlc0", ["fr"])])
        self.assertTrue(result["changed"])
        self.assertEqual(result["now"], dict(V35, **CISCO))
        self.assertEqual(result["then"], dict(V35, **FR))
        self.assertSent(["--check", "-j", "--", "hdlc0", "v35", "clock", "int"],
                        ["--check", "-j", "--", "hdlc0", "fr"], ["--", "hdlc0", "fr"])

    def test_check_mode_sends_nothing(self):
        result = self.run_module(
            {"interface": "hdlc0", "physical": "x21", "clock": "ext", "protocol": "fr"},
            [check("hdlc0", ["x21", "clock", "ext"], True, V35, X21),
             check("hdlc0", ["fr"], True, CISCO, FR)],
            check_mode=True)
        self.assertTrue(result["changed"])
        self.assertEqual(result["commands"],
                         ["wanmode -- hdlc0 x21 clock ext", "wanmode -- hdlc0 fr"])
        self.assertNotIn("diff", result)
        self.assertSentNothing()

    def test_diff_shows_now_and_then_in_the_reports_words(self):
        text = ("hdlc0: now: protocol cisco interval 10 timeout 25\n"
                "hdlc0: then: protocol cisco interval 5 timeout 25\n")
        words = ["cisco", "interval", "5"]
        result = self.run_module(
            {"interface": "hdlc0", "protocol": "cisco", "interval": 5},
            [check("hdlc0", words, True, CISCO, dict(CISCO, interval=5)),
             answer_for(["--check", "--", "hdlc0"] + words, 2, text)],
            check_mode=True, diff=True)
        self.assertEqual(result["diff"], [{
            "before": "protocol cisco interval 10 timeout 25\n",
            "after": "protocol cisco interval 5 timeout 25\n",
            "before_header": "hdlc0 protocol now",
            "after_header": "hdlc0 protocol then",
        }])
        self.assertSentNothing()

    def test_no_diff_when_nothing_changes(self):
        result = self.run_module(
            {"interface": "hdlc0", "protocol": "cisco"},
            [check("hdlc0", ["cisco"], False, CISCO, CISCO)], diff=True)
        self.assertNotIn("diff", result)
        self.assertEqual(len(self.calls), 1)

    def test_refused_check_fails_with_message_and_hint_and_sends_nothing(self):
        said = ("hdlc9: unable to get interface information: No such device\n"
                "hdlc9: hint: something to do\n")
        result = self.run_module(
            {"interface": "hdlc9", "physical": "v35", "protocol": "ppp"},
            [answer_for(["--check", "-j", "--", "hdlc9", "v35"], 1, "", said)])
        self.assertTrue(result["failed"])
        self.assertEqual(result["msg"], "hdlc9: unable to get interface information: "
                         "No such device; hdlc9: hint: something to do")
        self.assertEqual(result["stderr_lines"], said.splitlines())
        self.assertEqual(result["rc"], 1)
        # The protocol's check is not even asked once the physical one is refused.
        self.assertSent(["--check", "-j", "--", "hdlc9", "v35"])

    def test_refused_protocol_sends_no_physical_setting_either(self):
        result = self.run_module(
            {"interface": "hdlc0", "physical": "x21", "protocol": "cisco", "interval": 0},
            [check("hdlc0", ["x21"], True, V35, X21),
             answer_for(["--check", "-j", "--", "hdlc0", "cisco", "interval", "0"], 1, "",
                        "hdlc0: Parameter out of range [1 - 100]: 0\n")])
        self.assertTrue(result["failed"])
        self.assertEqual(result["msg"], "hdlc0: Parameter out of range [1 - 100]: 0")
        self.assertSentNothing()

    FORWARD = ["x21", "clock", "ext"]
    BACK = ["v35", "clock", "int", "rate", "64000"]

    def refused_after_physical(self, shown_after_put_back):
        """A run whose protocol the kernel refuses after its physical layer was sent; the
        check after the put back finds SHOWN_AFTER_PUT_BACK."""
        return self.run_module(
            {"interface": "hdlc0", "physical": "x21", "clock": "ext", "protocol": "fr"},
            [check("hdlc0", self.FORWARD, True, V35, X21),
             check("hdlc0", ["fr"], True, CISCO, FR),
             applied("hdlc0", self.FORWARD), applied("hdlc0", ["fr"], 1, BUSY),
             applied("hdlc0", self.BACK),
             check("hdlc0", self.FORWARD, shown_after_put_back != X21, shown_after_put_back, X21)])

    def test_protocol_refused_by_the_kernel_sets_the_physical_layer_back(self):
        result = self.refused_after_physical(V35)
        self.assertTrue(result["failed"])
        self.assertFalse(result["changed"])
        self.assertEqual(result["stderr_lines"], BUSY.splitlines())
        self.assertIn("Device or resource busy; hdlc0: hint: the interface is up",
                      result["msg"])
        self.assertEqual(result["put_back"], "wanmode -- hdlc0 " + " ".join(self.BACK))
        self.assertEqual(self.calls[2:], [["--", "hdlc0"] + self.FORWARD, ["--", "hdlc0", "fr"],
                                          ["--", "hdlc0"] + self.BACK,
                                          ["--check", "-j", "--", "hdlc0"] + self.FORWARD])

    def test_put_back_that_does_not_take_is_told(self):
        result = self.refused_after_physical(X21)
        self.assertTrue(result["failed"])
        self.assertTrue(result["changed"])
        self.assertIn("not as they were", result["put_back"])

    def test_refused_physical_layer_gets_no_protocol(self):
        said = "hdlc0: Unable to set interface information: Invalid argument\n"
        result = self.run_module(
            {"interface": "hdlc0", "physical": "x21", "protocol": "fr"},
            [check("hdlc0", ["x21"], True, V35, X21), check("hdlc0", ["fr"], True, CISCO, FR),
             applied("hdlc0", ["x21"], 1, said)])
        self.assertTrue(result["failed"])
        self.assertFalse(result["changed"])
        self.assertNotIn("put_back", result)
        self.assertEqual(self.calls[-1], ["--", "hdlc0", "x21"])

    def test_a_wanmode_that_fails_without_a_word(self):
        cases = [
            ({"rc": 3}, "wanmode exited with status 3"),
            ({"signal": 9}, "wanmode was killed by signal 9"),
            ({"rc": 0, "stdout": "[{"}, "wanmode gave no JSON that could be read"),
        ]
        for how, msg in cases:
            with self.subTest(how=how):
                answer = dict(answer_for(["--check", "-j", "--", "hdlc0", "ppp"]), **how)
                result = self.run_module({"interface": "hdlc0", "protocol": "ppp"}, [answer])
                self.assertTrue(result["failed"])
                self.assertEqual(result["msg"], msg)
                self.assertEqual(len(self.calls), 1)

    def test_slotmap_is_held_against_what_the_line_would_have(self):
        e1 = {"interface": "e1", "clock": "ext", "loopback": False,
              "slotmap": "01111111111111111111111111111111"}
        answers = [check("hdlc1", ["e1", "clock", "ext"], True, V35, e1),
                   applied("hdlc1", ["e1", "clock", "ext"])]
        args = {"interface": "hdlc1", "physical": "e1", "clock": "ext"}
        result = self.run_module(dict(args, slotmap=e1["slotmap"]), answers)
        self.assertTrue(result["changed"])
        result = self.run_module(dict(args, slotmap="0111"), answers)
        self.assertTrue(result["failed"])
        self.assertIn("slotmap 0111 cannot be set", result["msg"])
        self.assertSentNothing()

    def test_bad_input_fails_before_wanmode_runs(self):
        cases = [
            ({"physical": "v36"}, "value of physical must be one of"),
            ({"protocol": "frame-relay"}, "value of protocol must be one of"),
            ({"protocol": "hdlc", "parity": "crc17"}, "value of parity must be one of"),
            ({"protocol": "cisco", "encoding": "nrz"}, "encoding goes with protocol hdlc or hdlc-eth only"),
            ({"protocol": "hdlc", "interval": 5}, "interval goes with protocol cisco only"),
            ({"lmi": "ansi"}, "lmi goes with protocol fr only"),
            ({"protocol": "fr", "t391": 15}, "missing parameter(s) required by 't391': lmi"),
            ({"protocol": "fr", "dce": True}, "missing parameter(s) required by 'dce': lmi"),
            ({"rate": 64000}, "missing parameter(s) required by 'rate': clock"),
            ({"loopback": False}, "loopback=false alone sets nothing"),
            ({"slotmap": "0111"}, "missing parameter(s) required by 'slotmap': physical"),
            ({"physical": "v35", "slotmap": "0111"}, "slotmap goes with physical e1 or t1 only"),
            ({"physical": "e1", "slotmap": "01x1"}, "holds more than the digits 0 and 1"),
            ({}, "nothing to set"),
            ({"interval": "often", "protocol": "cisco"}, "cannot be converted to an int"),
        ]
        for args, msg in cases:
            with self.subTest(args=args):
                result = self.run_module(dict(args, interface="hdlc0"))
                self.assertTrue(result.get("failed"), result)
                self.assertIn(msg, result["msg"])
                self.assertEqual(self.calls, [])


if __name__ == "__main__":
    unittest.main()
