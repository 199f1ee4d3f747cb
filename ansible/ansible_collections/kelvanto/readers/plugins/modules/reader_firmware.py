#!/usr/bin/python
# -*- coding: utf-8 -*-
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: reader_firmware
short_description: Loads a firmware image into the Kelvanto card readers of a workstation
description:
  - Runs C(kvcfg upgrade --json) on the managed workstation. The image, a file on the
    workstation, is checked once and loaded through each reader's boot loader, the lines at the
    same time and the readers of a line one after another; each reader is read again after its
    update.
  - A reader found in its boot loader (an interrupted update) is completed whatever
    I(only_below) and I(only_model) say.
  - Fails the host when a reader failed, or was left out by a failed canary or by
    I(max_failures), naming each. Rolling across workstations is the play's C(serial) and
    C(max_fail_percentage).
version_added: 1.3.0
author: Kelvanto reader tools team (@kelvanto)
options:
  image:
    description: The firmware image, a file on the workstation.
    type: path
    required: true
  only_below:
    description:
      - C(MAJ.MIN); readers at or above that version are left alone (C(current)). Without it
        every reader is loaded, and C(changed) is true whenever there is a reader.
    type: str
  only_model:
    description: Only readers of this model code; the others are C(skipped).
    type: int
  canary:
    description: Update this many readers first and, if one fails, no other.
    type: int
  max_failures:
    description: Start no new update once this many have failed.
    type: int
extends_documentation_fragment:
  - kelvanto.readers.targets
attributes:
  check_mode:
    description: Runs C(kvcfg upgrade --dry-run); C(changed) tells whether a reader would be updated.
    support: full
  diff_mode:
    description: Not shown; each reader's C(firmware) and C(firmwareAfter) are returned.
    support: none
'''

EXAMPLES = r'''
- name: Firmware 3.16 on every KL-36 Multi of the lines still below it, two canaries first
  kelvanto.readers.reader_firmware:
    image: /srv/firmware/kl36-3.16.bin
    only_below: '3.16'
    only_model: 15
    canary: 2
    max_failures: 1
    com:
      - /dev/ttyUSB0
      - /dev/ttyUSB1
'''

RETURN = r'''
readers:
  description:
    - One entry per reader, as C(kvcfg upgrade --json) gives it. C(outcome) is C(updated),
      C(current), C(would update) (check mode), C(skipped) or C(failed); C(firmwareAfter) is the
      version read after the update.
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
      outcome: updated
      ok: true
      reason: null
      changes: {}
      notes: []
      firmwareAfter: '3.16'
summary:
  description: Readers in all, failed and the number of each outcome.
  returned: always
  type: dict
  sample: {readers: 2, failed: 0, outcomes: {updated: 1, current: 1}}
'''

import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelvanto.readers.plugins.module_utils.kvcfg import (
    TARGET_ARGS, TARGET_REQUIRED_ONE_OF, failed_readers, failure_message, run_kvcfg, target_arguments)


def main():
    argument_spec = dict(
        image=dict(type='path', required=True),
        only_below=dict(type='str'),
        only_model=dict(type='int'),
        canary=dict(type='int'),
        max_failures=dict(type='int'),
    )
    argument_spec.update(TARGET_ARGS)
    module = AnsibleModule(argument_spec=argument_spec, required_one_of=TARGET_REQUIRED_ONE_OF,
                           supports_check_mode=True)
    p = module.params
    if p['only_below'] is not None and not re.match(r'^\d{1,3}\.\d{1,3}$', p['only_below']):
        module.fail_json(msg='only_below: %r is not MAJ.MIN' % p['only_below'])
    for name in ('canary', 'max_failures'):
        if p[name] is not None and p[name] < 1:
            module.fail_json(msg='%s: must be at least 1' % name)
    args = ['upgrade', p['image']] + target_arguments(module)
    for name, option in (('only_below', '--only-below'), ('only_model', '--only-model'), ('canary', '--canary'),
                         ('max_failures', '--max-failures')):
        if p[name] is not None:
            args += [option, str(p[name])]
    if module.check_mode:
        args.append('--dry-run')
    rc, document, err = run_kvcfg(module, args)

    updated = [r for r in document['readers'] if r.get('outcome') in ('updated', 'would update')]
    result = dict(changed=bool(updated), readers=document['readers'], summary=document.get('summary', {}))
    failed = failed_readers(document)
    if failed or rc != 0:
        module.fail_json(msg=failure_message('readers not updated', failed) if failed else err.strip(),
                         rc=rc, stderr=err, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
