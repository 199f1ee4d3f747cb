#!/usr/bin/python
# -*- coding: utf-8 -*-
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: reader_config
short_description: Desired settings for the Kelvanto card readers of a workstation
description:
  - Runs C(kvcfg apply --json) on the managed workstation with the desired settings, for every
    reader of the given targets. A reader is written only when it differs, and whole or not at
    all.
  - The members that identify a reader (C(settings.Addr), C(settings.SOAADorId)) keep each
    reader's own value unless I(write_identity) is set; the readers' C(notes) tell what was kept.
  - Fails the host when a reader refused the write, did not answer or could not be read, naming
    each such reader; the other readers of the host are written all the same.
version_added: 1.3.0
author: Kelvanto reader tools team (@kelvanto)
options:
  config:
    description:
      - The desired settings as a kvcfg document (what C(kvcfg read) prints, or part of it; the
        members it leaves out are left as they are), for example C(settings) holding C(LockTime).
      - Exactly one of I(config) and I(src) is required.
    type: dict
  src:
    description:
      - A kvcfg document on the managed workstation (for example one that C(kvcfg read) printed).
    type: path
  only_model:
    description: Only readers of this model code; the others are C(skipped).
    type: int
  backup:
    description:
      - A folder on the workstation where each reader's configuration is saved
        (C(SERIAL.json)) before it is written.
    type: path
  write_identity:
    description:
      - Write C(settings.Addr) and C(settings.SOAADorId) of the document too (readers each alone
        on a line, as on USB).
    type: bool
    default: false
extends_documentation_fragment:
  - kelvanto.readers.targets
attributes:
  check_mode:
    description: Runs C(kvcfg apply --dry-run); C(changed) tells whether a reader would be written.
    support: full
  diff_mode:
    description: Each reader written (or that would be) shows its changed members, old and new.
    support: full
'''

EXAMPLES = r'''
- name: Lock time 10 on every reader of two lines, saving each reader first
  kelvanto.readers.reader_config:
    config:
      settings:
        LockTime: 10
    backup: /var/backups/kelvanto
    com:
      - /dev/ttyUSB0
      - /dev/ttyUSB1

- name: A document kept on the workstation, for the KL-36 Multi readers only
  kelvanto.readers.reader_config:
    src: /etc/kelvanto/site.json
    only_model: 15
    all_com: true
'''

RETURN = r'''
readers:
  description:
    - One entry per reader, as C(kvcfg apply --json) gives it. C(outcome) is C(written),
      C(unchanged), C(would write) (check mode), C(skipped), C(refused), C(not answering),
      C(in boot loader) or C(failed); C(changes) holds each member written as C([old, new]).
  returned: always
  type: list
  elements: dict
  sample:
    - target: --com /dev/ttyUSB0 --addr 1
      via: com
      line: /dev/ttyUSB0
      address: 1
      serialNumber: 00-A1-B2-C4
      modelCode: 15
      modelName: KL-36 Multi
      firmware: '3.15'
      outcome: written
      ok: true
      reason: null
      changes: {settings.LockTime: [0, 10]}
      notes: [settings.Addr kept at 1, not 0]
summary:
  description: Readers in all, failed and the number of each outcome.
  returned: always
  type: dict
  sample: {readers: 2, failed: 0, outcomes: {written: 1, unchanged: 1}}
'''

import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelvanto.readers.plugins.module_utils.kvcfg import (
    TARGET_ARGS, TARGET_REQUIRED_ONE_OF, changes_diff, failed_readers, failure_message, run_kvcfg,
    target_arguments)


def document_file(module):
    """The file given to kvcfg: src, or config written to a new private file of the module's."""
    if module.params['src']:
        return module.params['src']
    path = os.path.join(module.tmpdir, 'desired.json')
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, 'O_NOFOLLOW', 0), 0o600)
    with os.fdopen(fd, 'w') as f:
        json.dump(module.params['config'], f)
    return path


def main():
    argument_spec = dict(
        config=dict(type='dict'),
        src=dict(type='path'),
        only_model=dict(type='int'),
        backup=dict(type='path'),
        write_identity=dict(type='bool', default=False),
    )
    argument_spec.update(TARGET_ARGS)
    module = AnsibleModule(argument_spec=argument_spec, required_one_of=TARGET_REQUIRED_ONE_OF + [('config', 'src')],
                           mutually_exclusive=[('config', 'src')], supports_check_mode=True)
    p = module.params
    args = ['apply', document_file(module)] + target_arguments(module)
    if p['only_model'] is not None:
        args += ['--only-model', str(p['only_model'])]
    # A dry run saves nothing either.
    if p['backup'] and not module.check_mode:
        args += ['--backup', p['backup']]
    if p['write_identity']:
        args.append('--write-identity')
    if module.check_mode:
        args.append('--dry-run')
    rc, document, err = run_kvcfg(module, args)

    written = [r for r in document['readers'] if r.get('outcome') in ('written', 'would write')]
    result = dict(changed=bool(written), readers=document['readers'], summary=document.get('summary', {}))
    if module._diff:
        result['diff'] = [changes_diff(r) for r in written]
    failed = failed_readers(document)
    if failed or rc != 0:
        module.fail_json(msg=failure_message('readers not configured', failed) if failed else err.strip(),
                         rc=rc, stderr=err, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
