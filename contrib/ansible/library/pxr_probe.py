#!/usr/bin/python3
# -*- coding: utf-8 -*-
# pxr_probe: keeps one PXR9 or PXR7 probe at the newest firmware and a given network
# configuration, through pxrtool's JSON output.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: pxr_probe
short_description: Keep a PXR debug probe at the newest firmware and a network configuration
description:
  - Reads a PXR9 or PXR7 probe's identity, versions and stored network configuration with
    C(pxrtool info --json), loads the newest firmware file when it differs from the loaded
    version (C(pxrtool update)) and stores the network configuration when it differs from the
    stored one (C(pxrtool transmit)).
  - Nothing is written to a probe that is already as asked, so a second run changes nothing.
  - In check mode the probe is only read, never written; the result says what would change.
  - With C(--diff) the versions and the network configuration are shown before and after.
  - Runs on the host the probe is attached to (its serial port), or on any host that reaches
    the probe's address (network channel, PXR9 only).
version_added: "1.0.0"
author:
  - PXR setup tools developers
options:
  tool:
    description:
      - The pxrtool program, a path or a name looked up on C(PATH).
    type: path
    default: pxrtool
  ip:
    description:
      - The probe's address on the network channel (UDP port 2001), four numbers 0-255.
      - Mutually exclusive with I(port).
    type: str
  port:
    description:
      - The serial port the probe is on (C(COMn), C(\\.\COMn) or a device path).
      - Mutually exclusive with I(ip).
    type: str
  speed:
    description:
      - Serial speed in baud, with I(port).
    type: int
    choices: [9600, 19200, 38400, 57600, 115200]
    default: 115200
  probe:
    description:
      - The probe's serial number. With I(ip) or I(port) only a probe with this serial number
        there is accepted; with neither, every serial port of the host is tried (and opened;
        two such tasks on one host at once get in each other's way, so give I(port) where
        several probes share a host).
    type: str
  model:
    description:
      - The probe's model; C(auto) finds it out without writing flash.
      - A PXR9 without firmware has no profile to find out; name it (C(pxr9) or C(pxr9-ppc)).
    type: str
    default: auto
    choices: [auto, pxr9, pxr9-ppc, pxr7]
  firmware:
    description:
      - C(latest) loads the newest firmware file when its version differs from the loaded one
        (on a PXR7 also when the logic device's version differs from the newest JEDEC file).
      - C(present) leaves the firmware as it is.
    type: str
    default: latest
    choices: [latest, present]
  firmware_dir:
    description:
      - Look for firmware files in this folder only (C(pxrtool --firmware-dir)). Without it the
        places pxrtool searches are used (beside the program, C(~/.local/share/pxr/firmware),
        C(/usr/local/share/pxr/firmware), C(/usr/share/pxr/firmware)).
    type: path
  force:
    description:
      - With I(firmware=latest), also load a newest file that is older than the loaded firmware
        (going back). Without it such a probe fails and stays untouched.
    type: bool
    default: false
  network:
    description:
      - The network configuration to store in the probe. Only the keys given are compared; the
        others keep the probe's stored values. Nothing is sent when the stored configuration
        already equals it.
      - An empty I(subnet_mask), I(gateway) or I(host_ip) means "not set".
    type: dict
    suboptions:
      pxr_ip:
        description: The probe's own IP address (cannot be 0.0.0.0).
        type: str
      subnet_mask:
        description: Subnet mask.
        type: str
      gateway:
        description: Default gateway.
        type: str
      host_ip:
        description:
          - The address of the host that serves the configuration file.
          - On a PXR9 with MPC85xx firmware an empty one makes pxrtool store the configuration
            file (read on the host running the module) and its register files in the probe;
            only the file's name is compared.
        type: str
      config_file:
        description: The configuration file's name (at most 79 characters).
        type: str
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
notes:
  - Every pxrtool call connects anew and leaves the probe running its firmware.
  - A failure is a failed task carrying pxrtool's message and hint.
requirements:
  - pxrtool (PXR setup tools) on the host that runs the module
"""

EXAMPLES = r"""
- name: Newest firmware and the lab's network configuration, probe on a serial port
  pxr_probe:
    port: /dev/ttyUSB0
    probe: "12345678"
    network:
      pxr_ip: 10.0.0.21
      subnet_mask: 255.255.255.0
      gateway: 10.0.0.1
      host_ip: 10.0.0.2
      config_file: board.cfg

- name: A PXR9 on the network, firmware files from a shared folder
  pxr_probe:
    ip: 10.0.0.5
    firmware_dir: /srv/pxr/firmware

- name: Only read the probe (facts), change nothing
  pxr_probe:
    ip: 10.0.0.5
    firmware: present
  register: probe

- name: A PXR7 at 57600 baud
  pxr_probe:
    port: /dev/ttyS1
    speed: 57600
    model: pxr7
"""

RETURN = r"""
probe:
  description: The probe's facts after the run (in check mode, as they would be).
  returned: when the probe answered
  type: dict
  contains:
    model:
      description: C(pxr9), C(pxr9-ppc) or C(pxr7).
      type: str
      sample: pxr9
    serial_number:
      description: The serial number the probe reports.
      type: str
      sample: "12345678"
    mac_address:
      description: The MAC address derived from the serial number.
      type: str
    channel:
      description: Where the probe answered.
      type: str
      sample: NETWORK 10.0.0.5
    loader_version:
      description: The resident loader's version.
      type: str
      sample: "1.06"
    firmware_version:
      description: The loaded firmware's version (C(unknown) when none is loaded).
      type: str
      sample: "1.06"
    newest_version:
      description: The version of the newest firmware file found (C(unknown) when none).
      type: str
    newest_file:
      description: The newest firmware file's path.
      type: str
    logic_version:
      description: PXR7 only, the logic device's version.
      type: str
    newest_logic_version:
      description: PXR7 only, the newest JEDEC file's version.
      type: str
    network:
      description: The stored network configuration; empty texts are "not set", all null when
        nothing is stored.
      type: dict
      sample: {"pxr_ip": "10.0.0.5", "subnet_mask": "255.255.255.0", "gateway": "",
               "host_ip": "10.0.0.2", "config_file": "board.cfg"}
    setup_block:
      description: C(stored), C(erased) or C(unknown).
      type: str
firmware_changed:
  description: Whether the firmware was (in check mode, would be) loaded.
  returned: success
  type: bool
network_changed:
  description: Whether the network configuration was (would be) stored.
  returned: success
  type: bool
from_version:
  description: The loaded firmware version before the run.
  returned: when the probe answered
  type: str
  sample: "1.05"
to_version:
  description: The firmware version after the run (would be, in check mode).
  returned: when the probe answered
  type: str
  sample: "1.06"
actions:
  description: What was (would be) done, in words.
  returned: always
  type: list
  elements: str
  sample: ["update 1.05 -> 1.06", "transmit pxr_ip 0.0.0.0 -> 10.0.0.5"]
ansible_facts:
  description: The probe's facts as the host fact C(pxr_probe) (the same as I(probe)).
  returned: success
  type: dict
hint:
  description: On failure, what to do about it (pxrtool's hint).
  returned: on failure, when pxrtool gives one
  type: str
error_status:
  description: On failure, the link's status code when pxrtool reports one.
  returned: on failure
  type: int
rc:
  description: The exit status of the pxrtool call that failed (1 failed, 2 usage, 3 no
    connection).
  returned: on failure
  type: int
"""

import json
import re
import traceback

from ansible.module_utils.basic import AnsibleModule

NETWORK_KEYS = ("pxr_ip", "subnet_mask", "gateway", "host_ip", "config_file")
# Addresses that may be "not set"; the probe stores them as 255.255.255.255.
OPTIONAL_ADDRESSES = ("subnet_mask", "gateway", "host_ip")
NOT_SET = "255.255.255.255"
CONFIG_FILE_MAX = 79  # characters of the configuration file's name the setup block keeps
TRANSMIT_OPTIONS = {
    "pxr_ip": "--pxr-ip",
    "subnet_mask": "--subnet",
    "gateway": "--gateway",
    "host_ip": "--host-ip",
    "config_file": "--config-file",
}

ARGUMENT_SPEC = dict(
    tool=dict(type="path", default="pxrtool"),
    ip=dict(type="str"),
    port=dict(type="str"),
    speed=dict(type="int", default=115200, choices=[9600, 19200, 38400, 57600, 115200]),
    probe=dict(type="str"),
    model=dict(type="str", default="auto", choices=["auto", "pxr9", "pxr9-ppc", "pxr7"]),
    firmware=dict(type="str", default="latest", choices=["latest", "present"]),
    firmware_dir=dict(type="path"),
    force=dict(type="bool", default=False),
    network=dict(
        type="dict",
        options=dict(
            pxr_ip=dict(type="str"),
            subnet_mask=dict(type="str"),
            gateway=dict(type="str"),
            host_ip=dict(type="str"),
            config_file=dict(type="str"),
        ),
    ),
)


class ProbeError(Exception):
    """A failure to report as a failed task: pxrtool's message, hint and exit status."""

    def __init__(self, msg, hint=None, rc=None, status=None, result=None):
        Exception.__init__(self, msg)
        self.msg = msg
        self.hint = hint
        self.rc = rc
        self.status = status
        self.result = result or {}


def is_dotted_quad(text):
    parts = text.split(".")
    if len(parts) != 4:
        return False
    for part in parts:
        if not re.match(r"^[0-9]{1,3}$", part) or int(part) > 255:
            return False
    return True


def check_parameters(params):
    """Checks what AnsibleModule cannot: a list of problems, empty when all is well."""
    problems = []
    if params.get("ip") is not None and not is_dotted_quad(params["ip"]):
        problems.append("ip is not an address of four numbers 0-255: %r" % params["ip"])
    if params.get("ip") is not None and params.get("model") == "pxr7":
        problems.append("a PXR7 has no network channel: give port")
    if params.get("port") is not None and not params["port"].strip():
        problems.append("port is empty")
    if params.get("probe") is not None and not params["probe"].strip():
        problems.append("probe is empty")
    if params.get("ip") is None and params.get("port") is None and params.get("probe") is None:
        problems.append("one of ip, port or probe is needed")
    network = params.get("network") or {}
    for key in ("pxr_ip",) + OPTIONAL_ADDRESSES:
        value = network.get(key)
        if value is None or (value == "" and key in OPTIONAL_ADDRESSES):
            continue
        if not is_dotted_quad(value):
            problems.append("network.%s is not an address of four numbers 0-255: %r" % (key, value))
        elif key == "pxr_ip" and value in ("0.0.0.0", NOT_SET):
            problems.append("network.pxr_ip %s cannot be a probe's address" % value)
    config_file = network.get("config_file")
    if config_file is not None and len(config_file) > CONFIG_FILE_MAX:
        problems.append("network.config_file has %d characters; a probe keeps %d at most"
                        % (len(config_file), CONFIG_FILE_MAX))
    return problems


def channel_arguments(params, model=None):
    """pxrtool's options that name the probe, its model and the firmware folder."""
    args = []
    if params.get("ip") is not None:
        args += ["--ip", params["ip"]]
    if params.get("port") is not None:
        args += ["--port", params["port"], "--speed", str(params.get("speed") or 115200)]
    if params.get("probe") is not None:
        args += ["--probe", params["probe"]]
    model = model or params.get("model") or "auto"
    if model != "auto":
        args += ["--model", model]
    if params.get("firmware_dir"):
        args += ["--firmware-dir", params["firmware_dir"]]
    return args


def parse_output(stdout):
    """The one JSON object pxrtool prints (the last line that is one), or None."""
    for line in reversed((stdout or "").splitlines()):
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            value = json.loads(line)
        except ValueError:
            continue
        if isinstance(value, dict):
            return value
    return None


def failure_of(result, rc):
    """A ProbeError from a failed command's JSON object."""
    error = result.get("error") or {}
    message = error.get("message") or "pxrtool failed (exit status %s)" % rc
    return ProbeError(message, hint=error.get("hint"), rc=rc, status=error.get("status"),
                      result=result)


def stored_network(info):
    """The stored network configuration of an info object: the five texts with "not set" as
    "", or None when nothing is stored."""
    if info.get("setup_block") != "stored":
        return None
    network = {}
    for key in NETWORK_KEYS:
        value = info.get(key)
        value = "" if value is None else value
        if key in OPTIONAL_ADDRESSES and value == NOT_SET:
            value = ""
        network[key] = value
    return network


def wanted_network(stored, given):
    """The configuration to store: the keys given, the others as stored (or not set)."""
    wanted = dict(stored) if stored else dict((key, "") for key in NETWORK_KEYS)
    for key in NETWORK_KEYS:
        value = (given or {}).get(key)
        if value is not None:
            wanted[key] = value
    return wanted


def facts_of(info):
    """The probe's facts out of an info object."""
    facts = {
        "model": info.get("model"),
        "serial_number": info.get("serial_number"),
        "mac_address": info.get("mac_address"),
        "channel": info.get("channel"),
        "loader_version": info.get("loader_version"),
        "firmware_version": info.get("loaded_version"),
        "newest_version": info.get("newest_version"),
        "newest_file": info.get("newest_file"),
        "network": stored_network(info)
        or dict((key, None) for key in NETWORK_KEYS),
        "setup_block": info.get("setup_block"),
    }
    if info.get("model") == "pxr7":
        facts["logic_version"] = info.get("loaded_logic_version")
        facts["newest_logic_version"] = info.get("newest_logic_version")
    return facts


def plan(info, params):
    """What the run has to do for a probe that reported info: a dict with "update" (bool),
    "force" (bool), "transmit" (the five values to store, or None) and "actions" (texts).
    Raises ProbeError when the wish cannot be met without the user's word."""
    steps = {"update": False, "force": False, "transmit": None, "actions": []}
    if params.get("firmware", "latest") == "latest":
        loaded = info.get("loaded_version_raw") or 0
        newest = info.get("newest_version_raw") or 0
        if newest == 0:
            where = params.get("firmware_dir") or "the places pxrtool searches"
            raise ProbeError(
                "no firmware file for this %s in %s: nothing to load"
                % (str(info.get("model", "probe")).upper(), where),
                hint="put the firmware file there or give firmware_dir, or set firmware: present")
        logic_differs = False
        if info.get("model") == "pxr7":
            newest_logic = info.get("newest_logic_version_raw") or 0
            logic_differs = newest_logic != 0 and newest_logic != (
                info.get("loaded_logic_version_raw") or 0)
        if newest != loaded or logic_differs:
            if loaded != 0 and newest < loaded:
                if not params.get("force"):
                    raise ProbeError(
                        "would go back from %s to %s; the newest file is older than the loaded "
                        "firmware" % (info.get("loaded_version"), info.get("newest_version")),
                        hint="set force: true to load the older firmware, or firmware: present")
                steps["force"] = True
            steps["update"] = True
            text = "update %s -> %s" % (info.get("loaded_version"), info.get("newest_version"))
            if logic_differs:
                text += " (logic %s -> %s)" % (info.get("loaded_logic_version"),
                                              info.get("newest_logic_version"))
            steps["actions"].append(text)
    given = params.get("network")
    if given and any(given.get(key) is not None for key in NETWORK_KEYS):
        stored = stored_network(info)
        wanted = wanted_network(stored, given)
        if not wanted["pxr_ip"]:
            raise ProbeError(
                "the probe has no stored network configuration: network.pxr_ip is needed",
                hint="give network.pxr_ip")
        if stored != wanted:
            steps["transmit"] = wanted
            changes = []
            for key in NETWORK_KEYS:
                before = stored[key] if stored else None
                if before != wanted[key]:
                    changes.append("%s %s -> %s" % (key, "none" if before is None else
                                                    (before or '""'), wanted[key] or '""'))
            steps["actions"].append("transmit " + ", ".join(changes))
    return steps


def transmit_arguments(values):
    args = []
    for key in NETWORK_KEYS:
        args += [TRANSMIT_OPTIONS[key], values[key]]
    return args


def predicted_info(info, steps):
    """The info object as it would be after the steps (check mode)."""
    after = dict(info)
    if steps["update"]:
        after["loaded_version"] = info.get("newest_version")
        after["loaded_version_raw"] = info.get("newest_version_raw")
        if info.get("model") == "pxr7" and info.get("newest_logic_version_raw"):
            after["loaded_logic_version"] = info.get("newest_logic_version")
            after["loaded_logic_version_raw"] = info.get("newest_logic_version_raw")
    if steps["transmit"] is not None:
        after.update(steps["transmit"])
        after["setup_block"] = "stored"
    return after


def diff_view(info):
    view = {"firmware_version": info.get("loaded_version")}
    if info.get("model") == "pxr7":
        view["logic_version"] = info.get("loaded_logic_version")
    view["network"] = stored_network(info)
    return view


class Tool(object):
    """Runs pxrtool commands with --json and hands back their objects."""

    def __init__(self, module, path):
        self.module = module
        self.path = path

    def run(self, params, command, extra=(), model=None):
        cmd = [self.path, "-q"] + channel_arguments(params, model) + [command, "--json"]
        cmd += list(extra)
        rc, stdout, stderr = self.module.run_command(cmd)
        result = parse_output(stdout)
        if result is None:
            text = (stderr or stdout or "").strip().splitlines()
            raise ProbeError(
                "%s %s printed no JSON object (exit status %s)%s"
                % (self.path, command, rc, (": " + text[-1]) if text else ""),
                hint="check that tool names pxrtool of the PXR setup tools", rc=rc)
        if rc != 0 or result.get("outcome") == "failed":
            raise failure_of(result, rc)
        return result


def run(module, tool):
    params = module.params
    info = tool.run(params, "info")
    try:
        return run_on(module, tool, info)
    except ProbeError as e:
        # What is known of the probe goes with the failure; an update or transmit that got
        # under way may have written the flash (its JSON says "changed").
        e.result = dict(e.result, changed=bool(e.result.get("changed")), probe=facts_of(info),
                        from_version=info.get("loaded_version"))
        raise


def run_on(module, tool, info):
    """The run for a probe that answered info."""
    params = module.params
    model = info.get("model")
    steps = plan(info, params)
    result = {
        "changed": steps["update"] or steps["transmit"] is not None,
        "firmware_changed": steps["update"],
        "network_changed": steps["transmit"] is not None,
        "actions": steps["actions"],
        "from_version": info.get("loaded_version"),
    }
    if module.check_mode or not result["changed"]:
        after = predicted_info(info, steps)
    else:
        try:
            if steps["update"]:
                tool.run(params, "update", ["--force"] if steps["force"] else [], model=model)
            if steps["transmit"] is not None:
                tool.run(params, "transmit", transmit_arguments(steps["transmit"]), model=model)
        except ProbeError as e:
            e.result = dict(e.result, actions=steps["actions"])
            raise
        after = tool.run(params, "info", model=model)
    result["to_version"] = after.get("loaded_version")
    result["probe"] = facts_of(after)
    result["ansible_facts"] = {"pxr_probe": result["probe"]}
    if module._diff:
        result["diff"] = {"before": diff_view(info), "after": diff_view(after)}
    return result


def main():
    module = AnsibleModule(
        argument_spec=ARGUMENT_SPEC,
        mutually_exclusive=[("ip", "port")],
        supports_check_mode=True,
    )
    problems = check_parameters(module.params)
    if problems:
        module.fail_json(msg="; ".join(problems))
    path = module.params["tool"]
    if "/" not in path:
        path = module.get_bin_path(path, required=False)
        if path is None:
            module.fail_json(msg="%s not found on PATH" % module.params["tool"],
                             hint="install the PXR setup tools or give tool: /path/to/pxrtool")
    try:
        result = run(module, Tool(module, path))
    except ProbeError as e:
        failed = {}
        for key in ("probe", "from_version"):
            if e.result.get(key) is not None:
                failed[key] = e.result[key]
        failed["changed"] = bool(e.result.get("changed"))
        failed["actions"] = e.result.get("actions", [])
        if e.hint:
            failed["hint"] = e.hint
        if e.status is not None:
            failed["error_status"] = e.status
        if e.rc is not None:
            failed["rc"] = e.rc
        module.fail_json(msg=e.msg, **failed)
    except Exception as e:  # a fault of this module: still a failed task, with the trace kept
        module.fail_json(msg="pxr_probe: unexpected error: %s" % e,
                         exception=traceback.format_exc())
    module.exit_json(**result)


if __name__ == "__main__":
    main()
