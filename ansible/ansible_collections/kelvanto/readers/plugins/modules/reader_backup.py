#!/usr/bin/python
# -*- coding: utf-8 -*-
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: reader_backup
short_description: Saves the configuration of the Kelvanto card readers of a workstation
description:
  - Runs C(kvcfg backup --json) on the managed workstation, saving every reader of the given
    targets as C(SERIAL.json) in I(dest), a folder on the workstation (made private when kvcfg
    makes it). The files are readable by their owner only.
  - To bring the files to the controller, follow this task with C(ansible.builtin.fetch) over the
    returned I(files) (see the examples).
  - C(changed) is true when a file was made or its content changed.
  - Fails the host when a reader was not saved (it did not answer, or two readers report one
    serial number), naming each.
version_added: 1.3.0
author: Kelvanto reader tools team (@kelvanto)
options:
  dest:
    description: The folder on the workstation for the backup files.
    type: path
    required: true
extends_documentation_fragment:
  - kelvanto.readers.targets
attributes:
  check_mode:
    description: The readers are saved to a temporary folder and compared with I(dest), which is left alone.
    support: full
  diff_mode:
    description: Not shown; the files hold whole configurations.
    support: none
'''

EXAMPLES = r'''
- name: Save every reader of the workstation's lines
  kelvanto.readers.reader_backup:
    dest: /var/backups/kelvanto
    com: "{{ kelvanto_lines }}"
  register: saved

- name: Bring the files to the controller, a folder per workstation
  ansible.builtin.fetch:
    src: "{{ item }}"
    dest: "backups/{{ inventory_hostname }}/"
    flat: true
  loop: "{{ saved.files }}"
'''

RETURN = r'''
files:
  description: The files written (or, in check mode, that would be), one per reader saved.
  returned: always
  type: list
  elements: str
  sample: [/var/backups/kelvanto/00-A1-B2-C3.json]
readers:
  description:
    - One entry per reader, as C(kvcfg backup --json) gives it, with C(file) (null when it was not
      saved). C(outcome) is C(saved), C(not saved) or C(not answering).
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
      outcome: saved
      ok: true
      reason: null
      changes: {}
      notes: []
      file: /var/backups/kelvanto/00-A1-B2-C3.json
summary:
  description: Readers in all, failed and the number of each outcome.
  returned: always
  type: dict
  sample: {readers: 1, failed: 0, outcomes: {saved: 1}}
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelvanto.readers.plugins.module_utils.kvcfg import (
    TARGET_ARGS, TARGET_REQUIRED_ONE_OF, failed_readers, failure_message, run_kvcfg, target_arguments)


def content(path):
    """A file's bytes, or None when there is no such file."""
    try:
        with open(path, 'rb') as f:
            return f.read()
    except (IOError, OSError):
        return None


def main():
    argument_spec = dict(dest=dict(type='path', required=True))
    argument_spec.update(TARGET_ARGS)
    module = AnsibleModule(argument_spec=argument_spec, required_one_of=TARGET_REQUIRED_ONE_OF,
                           supports_check_mode=True)
    dest = module.params['dest']
    # In check mode the readers are saved where the module's own files go, then compared with dest.
    folder = os.path.join(module.tmpdir, 'backup') if module.check_mode else dest
    before = {}
    if not module.check_mode and os.path.isdir(dest):
        before = dict((name, content(os.path.join(dest, name))) for name in os.listdir(dest) if name.endswith('.json'))
    rc, document, err = run_kvcfg(module, ['backup', folder] + target_arguments(module))

    changed = False
    files = []
    for reader in document['readers']:
        if not reader.get('file'):
            continue
        name = os.path.basename(reader['file'])
        target = os.path.join(dest, name)
        old = content(target) if module.check_mode else before.get(name)
        changed = changed or old is None or old != content(reader['file'])
        if module.check_mode:
            reader['file'] = target
        files.append(target)

    result = dict(changed=changed, files=files, readers=document['readers'], summary=document.get('summary', {}))
    failed = failed_readers(document)
    if failed or rc != 0:
        module.fail_json(msg=failure_message('readers not saved', failed) if failed else err.strip(),
                         rc=rc, stderr=err, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
