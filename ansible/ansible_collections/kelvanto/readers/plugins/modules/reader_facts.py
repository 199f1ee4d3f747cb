#!/usr/bin/python
# -*- coding: utf-8 -*-
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: reader_facts
short_description: The Kelvanto card readers a workstation reaches, as host facts
description:
  - Runs C(kvcfg scan --json) on the managed workstation and sets the fact C(kelvanto_readers),
    one entry per reader of the given targets.
  - A reader found in its boot loader (an interrupted firmware update) or a named address where
    no reader answers has an entry too, with C(ok) false; the module warns about them and does
    not fail.
version_added: 1.3.0
author: Kelvanto reader tools team (@kelvanto)
extends_documentation_fragment:
  - kelvanto.readers.targets
attributes:
  check_mode:
    description: Scanning changes nothing, so it runs in check mode too.
    support: full
  diff_mode:
    description: Nothing is changed, so there is nothing to show.
    support: none
'''

EXAMPLES = r'''
- name: Find the readers on the workstation's RS-485 lines
  kelvanto.readers.reader_facts:
    com:
      - /dev/ttyUSB0
      - /dev/ttyUSB1@0,1

- name: Name every reader found
  ansible.builtin.debug:
    msg: "{{ item.target }}: {{ item.serialNumber }} {{ item.modelName }} {{ item.firmware }}"
  loop: "{{ ansible_facts.kelvanto_readers }}"
'''

RETURN = r'''
ansible_facts:
  description: The facts set.
  returned: always
  type: dict
  contains:
    kelvanto_readers:
      description:
        - One entry per reader, in the order of the lines, as C(kvcfg scan --json) gives it.
        - C(outcome) is C(found), C(in boot loader) or C(not answering); C(serialNumber),
          C(modelCode), C(modelName) and C(firmware) are null for a reader that was not read.
      returned: always
      type: list
      elements: dict
      sample:
        - target: --com /dev/ttyUSB0 --addr 0
          via: com
          line: /dev/ttyUSB0
          address: 0
          serialNumber: 00-A1-B2-C3
          modelCode: 15
          modelName: KL-36 Multi
          firmware: '3.15'
          outcome: found
          ok: true
          reason: null
          changes: {}
          notes: []
summary:
  description: Readers in all, failed and the number of each outcome.
  returned: always
  type: dict
  sample: {readers: 2, failed: 0, outcomes: {found: 2}}
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelvanto.readers.plugins.module_utils.kvcfg import (
    TARGET_ARGS, TARGET_REQUIRED_ONE_OF, failed_readers, failure_message, run_kvcfg, target_arguments)


def main():
    module = AnsibleModule(argument_spec=dict(TARGET_ARGS), required_one_of=TARGET_REQUIRED_ONE_OF,
                           supports_check_mode=True)
    document = run_kvcfg(module, ['scan'] + target_arguments(module))[1]
    missing = failed_readers(document)
    if missing:
        module.warn(failure_message('readers not found', missing))
    module.exit_json(changed=False, ansible_facts=dict(kelvanto_readers=document['readers']),
                     summary=document.get('summary', {}))


if __name__ == '__main__':
    main()
