# -*- coding: utf-8 -*-
# The targets every module of the collection takes, documented once.
from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  com:
    description:
      - RS-485 lines, each C(PORT) (bus addresses 0 to 3 are probed) or C(PORT@A,B) (those
        addresses only; a silent one is reported as not answering).
    type: list
    elements: str
  usb:
    description: When true, every attached USB reader.
    type: bool
  all_com:
    description: When true, every serial port of the workstation.
    type: bool
  kvcfg:
    description: The kvcfg program, a path or a name looked up on C(PATH).
    type: str
    default: kvcfg
notes:
  - At least one of I(com), I(usb) and I(all_com) is required.
'''
