# -*- coding: utf-8 -*-
# Shared by the modules: the targets options, running kvcfg with --json and reading its document.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# The options that name the readers a command works on, as kvcfg takes them. No defaults, so that
# required_one_of sees which were given.
TARGET_ARGS = dict(
    com=dict(type='list', elements='str'),
    usb=dict(type='bool'),
    all_com=dict(type='bool'),
    kvcfg=dict(type='str', default='kvcfg'),
)

TARGET_REQUIRED_ONE_OF = [('com', 'usb', 'all_com')]


def target_arguments(module):
    """kvcfg's target options for the module's com, usb and all_com."""
    args = []
    for line in module.params['com'] or []:
        # A value kvcfg would read as an option of its own, or no port at all.
        if not line or line.startswith('-') or line.startswith('@'):
            module.fail_json(msg="com: %r is not a serial port (PORT or PORT@A,B)" % line)
        args += ['--com', line]
    if module.params['usb']:
        args.append('--usb')
    if module.params['all_com']:
        args.append('--all-com')
    return args


def kvcfg_path(module):
    """The kvcfg to run: a path as given, or a name looked up on PATH."""
    name = module.params['kvcfg']
    if '/' in name:
        return name
    return module.get_bin_path(name, required=True)


def run_kvcfg(module, args):
    """Runs kvcfg with --json; returns its status, document and standard error.

    Fails the module when kvcfg printed no document (a usage error, a missing file)."""
    command = [kvcfg_path(module)] + args + ['--json']
    rc, out, err = module.run_command(command, check_rc=False)
    try:
        document = json.loads(out)
    except ValueError:
        document = None
    if not isinstance(document, dict) or not isinstance(document.get('readers'), list):
        module.fail_json(msg='kvcfg gave no result: %s' % (err.strip() or out.strip() or 'exit status %d' % rc),
                         cmd=command, rc=rc, stdout=out, stderr=err)
    return rc, document, err


def reader_name(reader):
    """How a failure names a reader: its target and, when it was read, its serial number."""
    if reader.get('serialNumber'):
        return '%s (%s)' % (reader['target'], reader['serialNumber'])
    return reader['target']


def failed_readers(document):
    return [r for r in document['readers'] if not r.get('ok')]


def failure_message(what, readers):
    return '%s: %s' % (what, '; '.join('%s: %s' % (reader_name(r), r.get('reason') or r.get('outcome'))
                                       for r in readers))


def changes_diff(reader):
    """An Ansible diff of one reader's changes ({member: [old, new]}), a member a line."""
    def side(index):
        return ''.join('%s: %s\n' % (member, json.dumps(values[index], sort_keys=True))
                       for member, values in sorted(reader.get('changes', {}).items()))
    header = reader_name(reader)
    return dict(before_header=header, after_header=header, before=side(0), after=side(1))
