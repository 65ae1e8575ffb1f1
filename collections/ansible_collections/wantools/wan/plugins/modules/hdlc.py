#!/usr/bin/python
# Copyright: wantools developers
# GNU General Public License v2.0 or later (see https://www.gnu.org/licenses/gpl-2.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: hdlc
short_description: Sets the physical and protocol settings of a synchronous serial interface
version_added: 1.15.0
description:
  - Sets the physical layer (interface type, clock, loopback) and the line protocol of one
    generic HDLC interface with C(wanmode), in the words of its command language.
  - Each layer is first checked with C(wanmode --check -j), which sends nothing. A layer
    in place already is not sent again, so a second run makes no request that the kernel
    would refuse; C(changed) is the check's answer.
  - The physical settings are sent before the protocol. When the kernel refuses the
    protocol after the physical settings were changed, they are set back as the check
    found them, and the task fails.
  - The kernel sets a protocol only while the interface is down (C(ip link set IFACE
    down)); on an interface that is up the task fails with wanmode's message and hint.
  - Check mode runs the checks alone and sends nothing. With C(--diff) each layer that
    would change is shown as wanmode reports it now and then.
options:
  interface:
    description:
      - The name of the interface, such as C(hdlc0).
    type: str
    required: true
  physical:
    description:
      - The interface type. Without it the driver keeps the type it has.
      - Any of I(physical), I(clock), I(rate), I(loopback) and I(slotmap) makes the task
        set the physical layer, which is sent whole, a setting left out as its default.
    type: str
    choices: [v24, v35, x21, e1, t1]
  clock:
    description:
      - The clock source. Left out, the driver's default clock source is sent.
    type: str
    choices: [int, ext, txint, txfromrx]
  rate:
    description:
      - The clock rate in bit/s, for I(clock=int) and I(clock=txint) only; 64000 when
        left out with them.
    type: int
  loopback:
    description:
      - Whether the interface loops what it sends back to itself. Left out while the
        physical layer is set, loopback is off.
      - I(loopback=false) alone is no physical setting; give I(physical) or I(clock) with it.
    type: bool
  slotmap:
    description:
      - The time slots that an E1 or T1 line is to have, lowest first, as a string of
        C(0) and C(1) as wanmode reports it.
      - No command sets a slot map. I(physical=e1) or I(physical=t1) gives the line every
        time slot that carries data; the task fails, before anything is sent, when that is
        not I(slotmap).
    type: str
  protocol:
    description:
      - The line protocol. Left out, the protocol is not set.
      - Its settings that are left out count as their defaults, the kernel's own
        included (C(hdlc) gets C(nrz) and C(crc16-itu), C(fr) gets I(lmi=ansi)).
    type: str
    choices: [hdlc, hdlc-eth, cisco, fr, ppp, x25]
  encoding:
    description:
      - The line encoding, with I(protocol=hdlc) or I(protocol=hdlc-eth) only.
    type: str
    choices: [nrz, nrzi, fm-mark, fm-space, manchester]
  parity:
    description:
      - The frame check sequence, with I(protocol=hdlc) or I(protocol=hdlc-eth) only.
    type: str
    choices: [no-parity, crc16, crc16-pr0, crc16-itu, crc16-itu-pr0, crc32-itu]
  interval:
    description:
      - The keepalive period in seconds, 1 to 100, with I(protocol=cisco) only; default 10.
    type: int
  timeout:
    description:
      - The seconds without a keepalive after which the link counts as down, 1 to 100,
        with I(protocol=cisco) only; default 25.
    type: int
  lmi:
    description:
      - The Frame Relay link management, with I(protocol=fr) only.
    type: str
    choices: [none, ansi, ccitt, cisco]
  dce:
    description:
      - Whether the interface is the DCE (network) side of the LMI; needs I(lmi).
    type: bool
  t391:
    description:
      - The LMI's polling timer T391 in seconds, 1 to 1000; default 10. Needs I(lmi).
    type: int
  t392:
    description:
      - The LMI's polling verification timer T392 in seconds, 1 to 1000; default 15.
        Needs I(lmi).
    type: int
  n391:
    description:
      - The LMI's full status polling counter N391, 1 to 1000; default 6. Needs I(lmi).
    type: int
  n392:
    description:
      - The LMI's error threshold N392, 1 to 1000; default 3. Needs I(lmi).
    type: int
  n393:
    description:
      - The LMI's monitored events count N393, 1 to 1000; default 4. Needs I(lmi).
    type: int
notes:
  - Needs C(wanmode) on the target, and root to change anything; the checks need no
    privilege.
  - Check mode is supported; so is diff mode.
seealso:
  - module: wantools.wan.pvc
  - module: wantools.wan.info
author:
  - wantools developers
"""

EXAMPLES = r"""
- name: A V.35 port that supplies a 2048000 bit/s clock and runs Frame Relay
  wantools.wan.hdlc:
    interface: hdlc0
    physical: v35
    clock: int
    rate: 2048000
    protocol: fr
    lmi: ansi
    t391: 15

- name: Cisco HDLC with a keepalive every 5 seconds, the physical layer left alone
  wantools.wan.hdlc:
    interface: hdlc1
    protocol: cisco
    interval: 5
    timeout: 15

- name: An E1 line on the line's clock, every time slot in use
  wantools.wan.hdlc:
    interface: hdlc1
    physical: e1
    clock: ext
    slotmap: "01111111111111111111111111111111"
"""

RETURN = r"""
now:
  description:
    - What the interface shows now, in the members of wanmode's JSON report, of the layers
      the task sets (those from C(interface) to C(slotmap), those from C(protocol) on).
  returned: always
  type: dict
  sample: {"protocol": "cisco", "interval": 10, "timeout": 25}
then:
  description:
    - What the interface shows once the task has run, or would show in check mode, in
      the same members.
  returned: always
  type: dict
  sample: {"protocol": "fr", "lmi": "ansi", "dce": false, "t391": 10, "t392": 15,
           "n391": 6, "n392": 3, "n393": 4}
commands:
  description:
    - The wanmode commands the task sent, or in check mode would send; empty when every
      setting is in place.
  returned: always
  type: list
  elements: str
  sample: ["wanmode -- hdlc0 fr lmi ansi"]
stderr_lines:
  description:
    - wanmode's message and hint, when it refused a setting.
  returned: failed
  type: list
  elements: str
  sample: ["hdlc0: Unable to set FR protocol information: Device or resource busy",
           "hdlc0: hint: the interface is up; its protocol can be set only while it is down (ip link set hdlc0 down)"]
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.wantools.wan.plugins.module_utils.wanmode import Wanmode

PHYSICAL_OPTIONS = ("physical", "clock", "rate", "loopback", "slotmap")
RAW_HDLC = ("hdlc", "hdlc-eth")
# The protocols that each protocol setting belongs to, and its word in wanmode's order.
PROTOCOL_OPTIONS = (
    ("encoding", RAW_HDLC),
    ("parity", RAW_HDLC),
    ("interval", ("cisco",)),
    ("timeout", ("cisco",)),
    ("lmi", ("fr",)),
    ("dce", ("fr",)),
    ("t391", ("fr",)),
    ("t392", ("fr",)),
    ("n391", ("fr",)),
    ("n392", ("fr",)),
    ("n393", ("fr",)),
)
LMI_VALUES = ("t391", "t392", "n391", "n392", "n393")
INTERFACE_WORDS = ("v24", "v35", "x21", "e1", "t1")
CLOCK_WORDS = ("int", "ext", "txint", "txfromrx")

ARGUMENTS = dict(
    interface=dict(type="str", required=True),
    physical=dict(type="str", choices=list(INTERFACE_WORDS)),
    clock=dict(type="str", choices=list(CLOCK_WORDS)),
    rate=dict(type="int"),
    loopback=dict(type="bool"),
    slotmap=dict(type="str"),
    protocol=dict(type="str", choices=["hdlc", "hdlc-eth", "cisco", "fr", "ppp", "x25"]),
    encoding=dict(type="str", choices=["nrz", "nrzi", "fm-mark", "fm-space", "manchester"]),
    parity=dict(
        type="str",
        choices=["no-parity", "crc16", "crc16-pr0", "crc16-itu", "crc16-itu-pr0", "crc32-itu"],
    ),
    interval=dict(type="int"),
    timeout=dict(type="int"),
    lmi=dict(type="str", choices=["none", "ansi", "ccitt", "cisco"]),
    dce=dict(type="bool"),
    t391=dict(type="int"),
    t392=dict(type="int"),
    n391=dict(type="int"),
    n392=dict(type="int"),
    n393=dict(type="int"),
)


def given(params, name):
    return params.get(name) is not None


def physical_words(params):
    """The words of the physical command, or None when the task sets no physical layer."""
    if not any(given(params, name) for name in PHYSICAL_OPTIONS):
        return None
    words = []
    if given(params, "physical"):
        words.append(params["physical"])
    if given(params, "clock"):
        words += ["clock", params["clock"]]
    if given(params, "rate"):
        words += ["rate", str(params["rate"])]
    if params.get("loopback"):
        words.append("loopback")
    return words


def protocol_words(params):
    """The words of the protocol command, or None when the task sets no protocol."""
    protocol = params.get("protocol")
    if protocol is None:
        return None
    words = [protocol]
    for name in ("encoding", "parity"):
        if given(params, name):
            words.append(params[name])
    for name in ("interval", "timeout"):
        if given(params, name):
            words += [name, str(params[name])]
    if given(params, "lmi"):
        words += ["lmi", params["lmi"]]
    if params.get("dce"):
        words.append("dce")
    for name in LMI_VALUES:
        if given(params, name):
            words += [name, str(params[name])]
    return words


def input_fault(params, physical):
    """What is wrong with the options that wanmode would not say itself, or None."""
    for name, protocols in PROTOCOL_OPTIONS:
        if given(params, name) and params.get("protocol") not in protocols:
            return "%s goes with protocol %s only" % (name, " or ".join(protocols))
    if physical == []:
        return "loopback=false alone sets nothing: give physical or clock with it"
    slotmap = params.get("slotmap")
    if slotmap is not None:
        if params.get("physical") not in ("e1", "t1"):
            return "slotmap goes with physical e1 or t1 only"
        if slotmap.strip("01") != "":
            return "slotmap %r holds more than the digits 0 and 1" % slotmap
    return None


def words_of_settings(settings):
    """The physical command that sets back SETTINGS, as the check showed them, or None
    when no command can (a type or a clock source that wanmode does not know)."""
    kind = settings.get("interface")
    clock = settings.get("clock")
    if kind not in INTERFACE_WORDS + (None,) or clock not in CLOCK_WORDS + ("unknown",):
        return None
    # The report shows the default clock source, which a command without clock sends,
    # as unknown with code 0.
    if clock == "unknown" and settings.get("clock_code") != 0:
        return None
    words = [kind] if kind is not None else []
    if clock != "unknown":
        words += ["clock", clock]
    if "rate" in settings:
        words += ["rate", str(settings["rate"])]
    if settings.get("loopback"):
        words.append("loopback")
    return words


def main():
    module = AnsibleModule(
        argument_spec=ARGUMENTS,
        required_by=dict(
            rate="clock",
            slotmap="physical",
            dce="lmi",
            **dict((name, "lmi") for name in LMI_VALUES)
        ),
        supports_check_mode=True,
    )
    params = module.params
    interface = params["interface"]
    physical = physical_words(params)
    fault = input_fault(params, physical)
    if fault is not None:
        module.fail_json(msg=fault)
    layers = [
        (header, words)
        for header, words in (("physical", physical), ("protocol", protocol_words(params)))
        if words is not None
    ]
    if not layers:
        module.fail_json(msg="nothing to set: give physical settings, a protocol or both")

    wanmode = Wanmode(module)
    # Every layer is checked before anything is sent, so that a refusal sends nothing.
    checks = [(header, words, wanmode.check(interface, words)) for header, words in layers]
    now, then = {}, {}
    for _header, _words, answer in checks:
        now.update(answer["now"])
        then.update(answer["then"])
    slotmap = params.get("slotmap")
    if slotmap is not None and then.get("slotmap") != slotmap:
        module.fail_json(
            msg="slotmap %s cannot be set: the line would have the time slots %s"
            % (slotmap, then.get("slotmap")),
            now=now,
            then=then,
        )

    changing = [(header, words, answer) for header, words, answer in checks if answer["changed"]]
    result = dict(
        changed=bool(changing),
        now=now,
        then=then,
        commands=[wanmode.command_line(["--", interface] + words) for _h, words, _a in changing],
    )
    if module._diff and changing:
        diffs = [wanmode.diff(interface, words, header) for header, words, _a in changing]
        result["diff"] = [diff for diff in diffs if diff is not None]
    if module.check_mode:
        module.exit_json(**result)

    sent = []
    for header, words, answer in changing:
        rc, out, err = wanmode.apply(interface, words)
        if rc != 0:
            failure = dict(result, changed=bool(sent))
            failure.update(put_back(wanmode, interface, sent))
            wanmode.fail(["--", interface] + words, rc, out, err, **failure)
        sent.append((header, words, answer))
    module.exit_json(**result)


def put_back(wanmode, interface, sent):
    """Sets back the physical layer that this run changed before a refusal, as the check
    found it, and asks the check again whether it is. Returns what the failed task says
    about it."""
    for header, words, answer in sent:
        if header != "physical":
            continue
        before = answer["now"]
        back = words_of_settings(before)
        if back is None:
            return dict(put_back="the physical settings cannot be set back: wanmode has no words for them")
        line = wanmode.command_line(["--", interface] + back)
        rc, _out, err = wanmode.apply(interface, back)
        if rc != 0:
            return dict(put_back="%s failed: %s" % (line, "; ".join(err.splitlines())))
        if wanmode.shows(interface, words) != before:
            return dict(put_back="%s sent, but the physical settings are not as they were" % line)
        return dict(changed=False, put_back=line)
    return {}


if __name__ == "__main__":
    main()
