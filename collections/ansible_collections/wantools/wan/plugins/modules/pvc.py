#!/usr/bin/python
# Copyright: wantools developers
# GNU General Public License v2.0 or later (see https://www.gnu.org/licenses/gpl-2.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: pvc
short_description: Makes or deletes a Frame Relay PVC, under a name of its own
version_added: 1.15.0
description:
  - Makes a Frame Relay PVC exist on a card, or not, with C(wanmode)'s C(create) and
    C(delete), under the interface name I(name).
  - The task first asks C(wanmode --check -j), which sends nothing; C(changed) is its
    answer. Check mode sends nothing at all.
  - With I(name), I(state=present) leaves a PVC already under I(name) as it is, takes over
    one of that DLCI and kind under the kernel's name (C(pvcN), C(pvcethN)) while it is
    down, and fails, changing nothing, when the PVC is under any other name or I(name) is
    another interface. I(state=absent) deletes the PVC that I(name) is, bringing it down
    first, and changes nothing when no interface has the name.
  - Without I(name), the kernel names a new PVC, and any PVC of that DLCI and kind on the
    card counts as present.
options:
  interface:
    description:
      - The Frame Relay card that carries the PVC, such as C(hdlc0); it must run
        Frame Relay (M(wantools.wan.hdlc) with I(protocol=fr)).
    type: str
    required: true
  dlci:
    description:
      - The PVC's data link connection identifier, 1 to 1023.
    type: int
    required: true
  ether:
    description:
      - Whether the PVC carries Ethernet frames. A DLCI has a plain PVC and an Ethernet one
        apart.
    type: bool
    default: false
  name:
    description:
      - The PVC's interface name, as Linux takes it; at most 15 bytes, not C(.) or C(..),
        without C(/), C(:), C(%), blanks and control characters.
    type: str
  state:
    description:
      - Whether the PVC is to exist.
    type: str
    choices: [present, absent]
    default: present
notes:
  - Needs C(wanmode) on the target, and root to change anything.
  - Check mode is supported; so is diff mode.
seealso:
  - module: wantools.wan.hdlc
  - module: wantools.wan.info
author:
  - wantools developers
"""

EXAMPLES = r"""
- name: DLCI 16 is the PVC fr16
  wantools.wan.pvc:
    interface: hdlc0
    dlci: 16
    name: fr16

- name: DLCI 17 carries Ethernet frames as fr17
  wantools.wan.pvc:
    interface: hdlc0
    dlci: 17
    ether: true
    name: fr17

- name: The PVC fr18 is gone
  wantools.wan.pvc:
    interface: hdlc0
    dlci: 18
    name: fr18
    state: absent
"""

RETURN = r"""
now:
  description:
    - The PVC as wanmode reports it now, without its C(interface) member, C(ifname) null
      where the kernel would name it; null when there is no such PVC.
  returned: always
  type: dict
  sample: null
then:
  description:
    - The PVC once the task has run, or would have run in check mode, in the same form.
  returned: always
  type: dict
  sample: {"ifname": "fr16", "protocol": "pvc", "ether": false, "dlci": 16, "master": "hdlc0"}
commands:
  description:
    - The wanmode command that the task sent, or in check mode would send; empty when the
      PVC is as I(state) says already.
  returned: always
  type: list
  elements: str
  sample: ["wanmode -- hdlc0 create 16 name fr16"]
stderr_lines:
  description:
    - wanmode's message and hint, when it refused.
  returned: failed
  type: list
  elements: str
  sample: ["hdlc0: DLCI 16 is wan16"]
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.wantools.wan.plugins.module_utils.wanmode import Wanmode, check_name

# The DLCIs that carry PVCs: 0 is the LMI's of ANSI and ITU-T, which the kernel refuses.
DLCI_RANGE = (1, 1023)

ARGUMENTS = dict(
    interface=dict(type="str", required=True),
    dlci=dict(type="int", required=True),
    ether=dict(type="bool", default=False),
    name=dict(type="str"),
    state=dict(type="str", choices=["present", "absent"], default="present"),
)


def pvc_words(params):
    words = ["create" if params["state"] == "present" else "delete"]
    if params["ether"]:
        words.append("ether")
    words.append(str(params["dlci"]))
    if params.get("name") is not None:
        words += ["name", params["name"]]
    return words


def main():
    module = AnsibleModule(argument_spec=ARGUMENTS, supports_check_mode=True)
    params = module.params
    low, high = DLCI_RANGE
    if not low <= params["dlci"] <= high:
        module.fail_json(msg="dlci %d is out of range: a PVC has a DLCI from %d to %d" % (params["dlci"], low, high))
    if params.get("name") is not None:
        check_name(module, "name", params["name"])

    interface = params["interface"]
    words = pvc_words(params)
    wanmode = Wanmode(module)
    answer = wanmode.check(interface, words)
    changed = answer["changed"]
    result = dict(
        changed=changed,
        now=answer["now"],
        then=answer["then"],
        commands=[wanmode.command_line(["--", interface] + words)] if changed else [],
    )
    if module._diff and changed:
        diff = wanmode.diff(interface, words, "PVC of DLCI %d" % params["dlci"])
        if diff is not None:
            result["diff"] = diff
    if changed and not module.check_mode:
        rc, out, err = wanmode.apply(interface, words)
        if rc != 0:
            wanmode.fail(["--", interface] + words, rc, out, err, **dict(result, changed=False))
    module.exit_json(**result)


if __name__ == "__main__":
    main()
