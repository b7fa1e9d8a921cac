# Unit tests of the pxr_probe module: argument handling, pxrtool's JSON, the plan of a run, and
# whole module runs against a stand-in pxrtool (a small script that keeps a probe in a file).
# Run with the Python ansible-core uses: /usr/bin/python3 -m unittest discover -s THIS_FOLDER
import io
import json
import os
import sys
import tempfile
import textwrap
import unittest
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "library"))

import pxr_probe  # noqa: E402
from ansible.module_utils import basic  # noqa: E402
from ansible.module_utils.common.text.converters import to_bytes  # noqa: E402

PXR9_INFO = {
    "command": "info", "channel": "NETWORK 127.0.0.11", "model": "pxr9",
    "serial_number": "31000011", "mac_address": "029A4E310000", "loader_version": "1.06",
    "loaded_version": "1.05", "newest_version": "1.06", "loader_version_raw": 106,
    "loaded_version_raw": 105, "newest_version_raw": 106, "newest_file": "/fw/PX9PQ3GD.106",
    "target": "MPC85xx", "pxr_ip": "10.0.0.5", "subnet_mask": "255.255.255.0",
    "gateway": "255.255.255.255", "host_ip": "10.0.0.2", "config_file": "board.cfg",
    "setup_block": "stored", "outcome": "passed", "changed": False,
}
PXR7_INFO = dict(PXR9_INFO, model="pxr7", loaded_version="1.07", loaded_version_raw=107,
                 newest_version="1.07", newest_version_raw=107, loaded_logic_version="1.04",
                 loaded_logic_version_raw=104, newest_logic_version="1.05",
                 newest_logic_version_raw=105)
ERASED = dict(PXR9_INFO, pxr_ip=None, subnet_mask=None, gateway=None, host_ip=None,
              config_file=None, setup_block="erased")


def params(**given):
    p = dict(tool="pxrtool", ip=None, port=None, speed=115200, probe=None, model="auto",
             firmware="latest", firmware_dir=None, force=False, network=None)
    p.update(given)
    return p


def network(**given):
    n = dict(pxr_ip=None, subnet_mask=None, gateway=None, host_ip=None, config_file=None)
    n.update(given)
    return n


class DocumentationTest(unittest.TestCase):
    def test_blocks_are_yaml_and_name_every_option(self):
        import yaml
        doc = yaml.safe_load(pxr_probe.DOCUMENTATION)
        self.assertEqual(doc["module"], "pxr_probe")
        self.assertEqual(set(doc["options"]), set(pxr_probe.ARGUMENT_SPEC))
        self.assertEqual(set(doc["options"]["network"]["suboptions"]),
                         set(pxr_probe.NETWORK_KEYS))
        for name, spec in pxr_probe.ARGUMENT_SPEC.items():
            with self.subTest(name):
                self.assertEqual(doc["options"][name].get("default"), spec.get("default"))
        self.assertIsInstance(yaml.safe_load(pxr_probe.EXAMPLES), list)
        self.assertIn("probe", yaml.safe_load(pxr_probe.RETURN))


class DottedQuadTest(unittest.TestCase):
    def test_cases(self):
        cases = [("10.0.0.5", True), ("0.0.0.0", True), ("255.255.255.255", True),
                 ("256.0.0.1", False), ("10.0.0", False), ("10.0.0.5.6", False),
                 ("10.0.0.x", False), ("", False), (" 10.0.0.5", False), ("1000.0.0.1", False)]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(pxr_probe.is_dotted_quad(text), expected)


class ParametersTest(unittest.TestCase):
    def test_problems(self):
        cases = [
            (params(ip="10.0.0.5"), []),
            (params(port="/dev/ttyUSB0"), []),
            (params(probe="12345678"), []),
            (params(), ["one of ip, port or probe is needed"]),
            (params(ip="10.0.0.256"), ["ip is not an address of four numbers 0-255: '10.0.0.256'"]),
            (params(ip="10.0.0.5", model="pxr7"), ["a PXR7 has no network channel: give port"]),
            (params(port=" "), ["port is empty"]),
            (params(ip="10.0.0.5", network=network(pxr_ip="0.0.0.0")),
             ["network.pxr_ip 0.0.0.0 cannot be a probe's address"]),
            (params(ip="10.0.0.5", network=network(gateway="")), []),
            (params(ip="10.0.0.5", network=network(pxr_ip="")),
             ["network.pxr_ip is not an address of four numbers 0-255: ''"]),
            (params(ip="10.0.0.5", network=network(host_ip="host")),
             ["network.host_ip is not an address of four numbers 0-255: 'host'"]),
            (params(ip="10.0.0.5", network=network(config_file="c" * 79)), []),
            (params(ip="10.0.0.5", network=network(config_file="c" * 80)),
             ["network.config_file has 80 characters; a probe keeps 79 at most"]),
        ]
        for p, expected in cases:
            with self.subTest(p=p):
                self.assertEqual(pxr_probe.check_parameters(p), expected)

    def test_channel_arguments(self):
        cases = [
            (params(ip="10.0.0.5"), None, ["--ip", "10.0.0.5"]),
            (params(port="/dev/ttyS0", speed=9600), None,
             ["--port", "/dev/ttyS0", "--speed", "9600"]),
            (params(ip="10.0.0.5", probe="123", model="pxr9-ppc", firmware_dir="/fw"), None,
             ["--ip", "10.0.0.5", "--probe", "123", "--model", "pxr9-ppc", "--firmware-dir",
              "/fw"]),
            (params(port="COM3"), "pxr7", ["--port", "COM3", "--speed", "115200", "--model",
                                           "pxr7"]),
        ]
        for p, model, expected in cases:
            with self.subTest(p=p):
                self.assertEqual(pxr_probe.channel_arguments(p, model), expected)


class OutputTest(unittest.TestCase):
    def test_parse(self):
        obj = {"command": "info", "outcome": "passed"}
        cases = [
            (json.dumps(obj) + "\n", obj),
            ("Connecting ...\n" + json.dumps(obj) + "\n\n", obj),
            ("", None),
            ("not json\n", None),
            ("{broken\n", None),
            ("[1, 2]\n", None),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(pxr_probe.parse_output(text), expected)

    def test_failure_keeps_message_and_hint(self):
        e = pxr_probe.failure_of({"error": {"status": -1201, "message": "no probe answers",
                                            "hint": "check the cable"}}, 3)
        self.assertEqual((e.msg, e.hint, e.status, e.rc),
                         ("no probe answers", "check the cable", -1201, 3))
        e = pxr_probe.failure_of({"outcome": "failed"}, 1)
        self.assertEqual((e.msg, e.hint), ("pxrtool failed (exit status 1)", None))

    def test_stored_network(self):
        self.assertEqual(pxr_probe.stored_network(PXR9_INFO),
                         {"pxr_ip": "10.0.0.5", "subnet_mask": "255.255.255.0", "gateway": "",
                          "host_ip": "10.0.0.2", "config_file": "board.cfg"})
        self.assertIsNone(pxr_probe.stored_network(ERASED))


class PlanTest(unittest.TestCase):
    def test_firmware(self):
        cases = [
            ("newer file", PXR9_INFO, params(), True, False),
            ("same version", dict(PXR9_INFO, loaded_version_raw=106), params(), False, False),
            ("present", PXR9_INFO, params(firmware="present"), False, False),
            ("none loaded", dict(PXR9_INFO, loaded_version_raw=0), params(), True, False),
            ("older file, force", dict(PXR9_INFO, loaded_version_raw=107), params(force=True),
             True, True),
            ("PXR7 logic differs", PXR7_INFO, params(), True, False),
            ("PXR7 as newest", dict(PXR7_INFO, loaded_logic_version_raw=105), params(), False,
             False),
            ("PXR7 no JEDEC file", dict(PXR7_INFO, newest_logic_version_raw=0), params(), False,
             False),
        ]
        for name, info, p, update, force in cases:
            with self.subTest(name):
                steps = pxr_probe.plan(info, p)
                self.assertEqual((steps["update"], steps["force"]), (update, force))
                self.assertIsNone(steps["transmit"])

    def test_firmware_refused(self):
        cases = [
            (dict(PXR9_INFO, loaded_version_raw=107, loaded_version="1.07"), "would go back",
             "force: true"),
            (dict(PXR9_INFO, newest_version_raw=0), "no firmware file", "firmware_dir"),
        ]
        for info, message, hint in cases:
            with self.subTest(message):
                with self.assertRaises(pxr_probe.ProbeError) as caught:
                    pxr_probe.plan(info, params())
                self.assertIn(message, caught.exception.msg)
                self.assertIn(hint, caught.exception.hint)

    def test_network(self):
        same = dict(pxr_ip="10.0.0.5", subnet_mask="255.255.255.0", gateway="",
                    host_ip="10.0.0.2", config_file="board.cfg")
        cases = [
            ("all the same", PXR9_INFO, network(**same), None),
            ("not set is not set", PXR9_INFO, network(gateway=""), None),
            ("one key given", PXR9_INFO, network(pxr_ip="10.0.0.5"), None),
            ("one key differs", PXR9_INFO, network(gateway="10.0.0.1"),
             dict(same, gateway="10.0.0.1")),
            ("erased block", ERASED, network(pxr_ip="10.0.0.9"),
             dict(pxr_ip="10.0.0.9", subnet_mask="", gateway="", host_ip="", config_file="")),
            ("nothing given", PXR9_INFO, network(), None),
        ]
        for name, info, given, transmit in cases:
            with self.subTest(name):
                steps = pxr_probe.plan(info, params(firmware="present", network=given))
                self.assertEqual(steps["transmit"], transmit)
                self.assertEqual(bool(steps["actions"]), transmit is not None)

    def test_network_without_address(self):
        with self.assertRaises(pxr_probe.ProbeError) as caught:
            pxr_probe.plan(ERASED, params(network=network(gateway="10.0.0.1")))
        self.assertIn("network.pxr_ip is needed", caught.exception.msg)

    def test_transmit_arguments_name_every_value(self):
        args = pxr_probe.transmit_arguments(dict(pxr_ip="1.2.3.4", subnet_mask="", gateway="",
                                                 host_ip="", config_file=""))
        self.assertEqual(args, ["--pxr-ip", "1.2.3.4", "--subnet", "", "--gateway", "",
                                "--host-ip", "", "--config-file", ""])


# A stand-in pxrtool: keeps one PXR9's state in a JSON file, logs every call, answers --json.
FAKE_TOOL = textwrap.dedent("""\
    #!%s
    import json, sys
    state_file, log_file = sys.argv[0] + ".state", sys.argv[0] + ".log"
    state = json.load(open(state_file))
    args = sys.argv[1:]
    open(log_file, "a").write(" ".join(args) + "\\n")
    command = next(a for a in args if a in ("info", "update", "transmit"))
    out = {"command": command, "model": "pxr9", "serial_number": "31000011"}
    if state.get("dead"):
        out.update(outcome="failed", changed=False, error={"status": -1201,
                   "message": "no probe answers on 127.0.0.19", "hint": "check the cable"})
        print("pxrtool: no probe answers", file=sys.stderr)
        print(json.dumps(out)); sys.exit(3)
    if command == "update":
        state["loaded"] = 106
        out["changed"] = True
    if command == "transmit":
        keys = {"--pxr-ip": "pxr_ip", "--subnet": "subnet_mask", "--gateway": "gateway",
                "--host-ip": "host_ip", "--config-file": "config_file"}
        for i, a in enumerate(args):
            if a in keys:
                state[keys[a]] = args[i + 1] or ("" if a == "--config-file" else "255.255.255.255")
        state["block"] = "stored"
        out["changed"] = True
    json.dump(state, open(state_file, "w"))
    if command == "info":
        out.update(channel="NETWORK 127.0.0.11", loader_version="1.06",
                   loaded_version="%%d.%%02d" %% divmod(state["loaded"], 100),
                   loaded_version_raw=state["loaded"], newest_version="1.06",
                   newest_version_raw=106, newest_file="/fw/PX9PQ3GD.106",
                   setup_block=state.get("block", "erased"))
        for k in ("pxr_ip", "subnet_mask", "gateway", "host_ip", "config_file"):
            out[k] = state.get(k) if state.get("block") == "stored" else None
    out.setdefault("changed", False)
    out["outcome"] = "passed"
    print(json.dumps(out))
""") % sys.executable


class ModuleRunTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tool = os.path.join(self.dir.name, "pxrtool")
        with open(self.tool, "w") as f:
            f.write(FAKE_TOOL)
        os.chmod(self.tool, 0o755)
        self.set_state({"loaded": 105})

    def tearDown(self):
        self.dir.cleanup()

    def set_state(self, state):
        with open(self.tool + ".state", "w") as f:
            json.dump(state, f)

    def calls(self):
        if not os.path.exists(self.tool + ".log"):
            return []
        with open(self.tool + ".log") as f:
            return [line.split() for line in f.read().splitlines()]

    def run_module(self, check=False, diff=False, **args):
        args.setdefault("tool", self.tool)
        internal = {"_ansible_check_mode": check, "_ansible_diff": diff,
                    "_ansible_remote_tmp": self.dir.name, "_ansible_keep_remote_files": False}
        basic._ANSIBLE_ARGS = to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": dict(args, **internal)}))
        out = io.StringIO()
        with redirect_stdout(out):
            with self.assertRaises(SystemExit):
                pxr_probe.main()
        return json.loads(out.getvalue())

    def commands(self):
        return [next(a for a in c if a in ("info", "update", "transmit")) for c in self.calls()]

    def test_update_and_transmit_then_nothing(self):
        wanted = dict(pxr_ip="10.0.0.5", subnet_mask="255.255.255.0", gateway="")
        result = self.run_module(ip="127.0.0.11", network=wanted)
        self.assertFalse(result.get("failed"), result)
        self.assertTrue(result["changed"] and result["firmware_changed"] and
                        result["network_changed"])
        self.assertEqual((result["from_version"], result["to_version"]), ("1.05", "1.06"))
        self.assertEqual(result["probe"]["network"]["gateway"], "")
        self.assertEqual(self.commands(), ["info", "update", "transmit", "info"])
        # Later calls name the model found, so pxrtool need not find it out again.
        self.assertIn("--model", self.calls()[1])
        result = self.run_module(ip="127.0.0.11", network=wanted)
        self.assertFalse(result["changed"], result)
        self.assertEqual(self.commands()[4:], ["info"])

    def test_check_mode_writes_nothing(self):
        result = self.run_module(check=True, diff=True, ip="127.0.0.11",
                                 network=dict(pxr_ip="10.0.0.5"))
        self.assertTrue(result["changed"], result)
        self.assertEqual(self.commands(), ["info"])
        self.assertEqual(result["diff"]["before"],
                         {"firmware_version": "1.05", "network": None})
        self.assertEqual(result["diff"]["after"]["firmware_version"], "1.06")
        self.assertEqual(result["diff"]["after"]["network"]["pxr_ip"], "10.0.0.5")
        self.assertEqual(result["to_version"], "1.06")
        self.assertEqual(len(result["actions"]), 2)

    def test_failure_is_message_and_hint(self):
        self.set_state({"loaded": 105, "dead": True})
        result = self.run_module(ip="127.0.0.19")
        self.assertTrue(result["failed"])
        self.assertEqual(result["msg"], "no probe answers on 127.0.0.19")
        self.assertEqual(result["hint"], "check the cable")
        self.assertEqual((result["rc"], result["error_status"]), (3, -1201))
        self.assertNotIn("exception", result)

    def test_refusal_keeps_the_facts(self):
        self.set_state({"loaded": 107})
        result = self.run_module(ip="127.0.0.11")
        self.assertTrue(result["failed"])
        self.assertIn("would go back from 1.07 to 1.06", result["msg"])
        self.assertIn("force: true", result["hint"])
        self.assertEqual((result["probe"]["serial_number"], result["from_version"]),
                         ("31000011", "1.07"))
        self.assertFalse(result["changed"])
        self.assertEqual(self.commands(), ["info"])
        result = self.run_module(ip="127.0.0.11", force=True)
        self.assertTrue(result["changed"] and not result.get("failed"), result)
        self.assertIn("--force", self.calls()[2])
        self.assertEqual(result["ansible_facts"]["pxr_probe"]["firmware_version"], "1.06")

    def test_argument_errors(self):
        cases = [
            (dict(ip="127.0.0.11", port="/dev/ttyS0"), "mutually exclusive"),
            (dict(ip="127.0.0.11", firmware="newest"), "firmware"),
            (dict(ip="127.0.0.11", network=dict(pxr_ip="10.0.0.5", dns="1.1.1.1")), "dns"),
            (dict(), "one of ip, port or probe is needed"),
            (dict(ip="127.0.0.11", tool="no-such-pxrtool"), "not found on PATH"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                result = self.run_module(**args)
                self.assertTrue(result.get("failed"), result)
                self.assertIn(text, result["msg"])
        self.assertEqual(self.calls(), [])

    def test_tool_without_json(self):
        with open(self.tool, "w") as f:
            f.write("#!/bin/sh\necho 'something else' >&2\nexit 1\n")
        result = self.run_module(ip="127.0.0.11")
        self.assertTrue(result["failed"])
        self.assertIn("printed no JSON object (exit status 1): something else", result["msg"])


if __name__ == "__main__":
    unittest.main()
