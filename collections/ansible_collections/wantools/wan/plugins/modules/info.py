#!/usr/bin/python
# Copyright: wantools developers
# GNU General Public License v2.0 or later (see https://www.gnu.org/licenses/gpl-2.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: info
short_description: Reports every synchronous serial interface and PVC with its state
version_added: 1.15.0
description:
  - Returns the settings and the link state of every interface that answers the generic
    HDLC request, cards and Frame Relay PVCs, as C(wanmode -a -s -j) reports them, for
    C(register) and conditions. Changes nothing.
  - When the report of one interface fails, the task fails with wanmode's message, and
    returns the others.
options: {}
notes:
  - Needs C(wanmode) on the target; no privilege.
  - Check mode is supported; the module changes nothing.
seealso:
  - module: wantools.wan.hdlc
  - module: wantools.wan.pvc
author:
  - wantools developers
"""

EXAMPLES = r"""
- name: Read every WAN interface
  wantools.wan.info:
  register: wan

- name: Frame Relay is up on hdlc0
  ansible.builtin.assert:
    that:
      - wan.by_name.hdlc0.protocol == 'fr'
      - wan.by_name.hdlc0.operstate == 'up'

- name: The names of the PVCs
  ansible.builtin.debug:
    msg: "{{ wan.interfaces | selectattr('protocol', 'equalto', 'pvc') | map(attribute='ifname') | list }}"
"""

RETURN = r"""
interfaces:
  description:
    - One object for each interface, in the kernel's order, with the members of
      wanmode's JSON report and its link state (C(up), C(operstate), C(carrier),
      C(dormant), and C(active) for a PVC).
  returned: always
  type: list
  elements: dict
  sample:
    - {"ifname": "hdlc0", "interface": "v35", "clock": "int", "rate": 64000,
       "loopback": false, "protocol": "cisco", "interval": 10, "timeout": 25,
       "up": true, "operstate": "up", "carrier": true, "dormant": false}
by_name:
  description:
    - The same objects under their interface names.
  returned: always
  type: dict
  sample: {"hdlc0": {"ifname": "hdlc0", "protocol": "cisco", "up": true}}
"""

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.wantools.wan.plugins.module_utils.wanmode import Wanmode


def main():
    module = AnsibleModule(argument_spec={}, supports_check_mode=True)
    wanmode = Wanmode(module)
    args = ["-a", "-s", "-j"]
    rc, out, err = wanmode.run(args)
    try:
        interfaces = json.loads(out)
    except ValueError:
        interfaces = None
    if rc != 0:
        # An interface whose report fails has no object; the others are still reported.
        found = interfaces if isinstance(interfaces, list) else []
        wanmode.fail(args, rc, out, err, interfaces=found, by_name=by_name(found))
    if not isinstance(interfaces, list):
        module.fail_json(msg="wanmode gave no JSON that could be read", stdout=out, stderr=err)
    module.exit_json(changed=False, interfaces=interfaces, by_name=by_name(interfaces))


def by_name(interfaces):
    return dict((interface["ifname"], interface) for interface in interfaces)


if __name__ == "__main__":
    main()
