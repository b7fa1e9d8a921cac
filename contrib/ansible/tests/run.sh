#!/usr/bin/env bash
# Tests the pxr_probe module and the probe playbook against simulated probes: eight pxrsim
# processes (PXR9 on UDP at 127.0.0.11-15, PXR9 and two PXR7 on pseudo-terminals), all hosts of
# the inventory run locally (ansible_connection: local).
#   contrib/ansible/tests/run.sh [BUILD_DIR]      (default: build)
# It runs itself inside a private network namespace (scripts/netns.sh): probe addresses are
# 127.0.0.x only. Ansible's own files go into a temporary folder, not into $HOME.
# PXR_ANSIBLE_TEST_SHOW=1 also prints the check-mode run and the parallel recipe's output.
set -euo pipefail
{ # read whole before it runs, so an edit meanwhile cannot change a running test
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [[ -z ${PXR_ANSIBLE_TEST_NETNS:-} ]]; then
  export PXR_ANSIBLE_TEST_NETNS=1
  exec bash "$root/scripts/netns.sh" bash "$0" "$build"
fi

pxrtool=$build/cli/pxrtool
pxrsim=$build/sim/pxrsim
python=/usr/bin/python3 # the Python ansible-core runs on (Debian's package)
for program in "$pxrtool" "$pxrsim"; do
  [[ -x $program ]] || { echo "run.sh: $program missing: build first" >&2; exit 1; }
done
for program in ansible-playbook ansible-doc "$python" parallel jq; do
  command -v "$program" >/dev/null ||
    { echo "run.sh: $program missing (bash scripts/bootstrap.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pxr-ansible.XXXXXX")
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export ANSIBLE_HOME=$work/ansible
export ANSIBLE_LOCAL_TEMP=$work/ansible/tmp
export ANSIBLE_REMOTE_TEMP=$work/ansible/remote-tmp
export ANSIBLE_CONFIG=$root/contrib/ansible/ansible.cfg
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data # pxrtool's settings, firmware
mkdir -p "$ANSIBLE_LOCAL_TEMP" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
failures=0
step() { echo "== ansible test: $* ($SECONDS s)"; }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

step "module unit tests ($python)"
"$python" -m unittest discover -s "$here" -p 'test_*.py' || fail "unit tests"

step "ansible-doc and syntax check"
ansible-doc -M "$root/contrib/ansible/library" pxr_probe >"$work/doc.txt" || fail "ansible-doc"
grep -q "PXR_PROBE" "$work/doc.txt" || fail "ansible-doc shows no pxr_probe"
ansible-playbook -i "$root/contrib/ansible/inventory.example.yml" --syntax-check \
  "$root/contrib/ansible/probes.yml" >/dev/null || fail "syntax check"

# Firmware folders: old (to start from), new (the first run's), newer (check mode, last run).
fw() { # dir pq3 cop px7 jed
  mkdir -p "$work/$1"
  "$pxrsim" make-firmware --dir "$work/$1" --version "$2" >/dev/null
  "$pxrsim" make-firmware --dir "$work/$1" --base PX9COPGD --family 0x13 --version "$3" >/dev/null
  "$pxrsim" make-firmware --dir "$work/$1" --base PX7COPGD --version "$4" >/dev/null
  "$pxrsim" make-jedec --dir "$work/$1" --base COPJED70 --version "$5" >/dev/null
  "$pxrsim" make-jedec --dir "$work/$1" --base COPJED71 --version "$5" >/dev/null
}
fw old 104 103 105 103
fw new 106 105 107 105
fw newer 107 106 108 105

# The probes: name, channel, model, serial number.
probes=(
  "udp1 127.0.0.11 pxr9 31000011"
  "udp2 127.0.0.12 pxr9 31000012"
  "udp3 127.0.0.13 pxr9 31000013"
  "udp4 127.0.0.14 pxr9-ppc 31000014"
  "udp5 127.0.0.15 pxr9 31000015"
  "tty1 $work/tty1 pxr9 31000021"
  "tty2 $work/tty2 pxr7 31000022"
  "tty3 $work/tty3 pxr7 31000023"
)
start_sim() { # name channel model serial
  local args=(--flash "$work/$1.flash" --serial-number "$4")
  case $2 in
    127.*) args+=(--listen "$2") ;;
    *) args+=(--no-udp --pty "$2") ;;
  esac
  [[ $3 == pxr7 ]] && args+=(--model pxr7)
  "$pxrsim" "${args[@]}" >"$work/$1.sim.log" 2>&1 &
  sims+=($!)
}
for p in "${probes[@]}"; do start_sim $p; done
for p in "${probes[@]}"; do # ready when it says so
  read -r name _ <<<"$p"
  for _ in $(seq 100); do grep -q ready "$work/$name.sim.log" && break; sleep 0.05; done
done

step "probes start with old firmware (no network configuration)"
for p in "${probes[@]}"; do
  read -r name channel model serial <<<"$p"
  case $channel in 127.*) ch=(--ip "$channel") ;; *) ch=(--port "$channel") ;; esac
  [[ $name == udp5 ]] && continue # no firmware at all: the inventory names its model
  "$pxrtool" -q "${ch[@]}" --model "$model" --firmware-dir "$work/old" update --json >"$work/prep.json" ||
    { cat "$work/prep.json"; fail "preparing $name"; }
done

# The inventory: hosts run locally; the UDP probes as on the lab network, the pseudo-terminal
# probes as on a lab host's serial ports.
inventory() { # file [extra host line]
  {
    echo "all:"
    echo "  children:"
    echo "    pxr_probes:"
    echo "      vars:"
    echo "        ansible_connection: local"
    echo "        ansible_python_interpreter: $python"
    echo "        pxr_tool: $pxrtool"
    echo "        pxr_firmware_dir: \"{{ fw_dir }}\""
    echo "        pxr_network: {pxr_ip: \"{{ pxr_address }}\", subnet_mask: 255.255.255.0, gateway: 10.20.0.1, host_ip: 10.20.0.2, config_file: \"{{ inventory_hostname }}.cfg\"}"
    echo "      children:"
    echo "        lab_network:"
    echo "          hosts:"
    local i=0
    for p in "${probes[@]}"; do
      read -r name channel model serial <<<"$p"
      i=$((i + 1))
      [[ $channel == 127.* ]] || continue
      local extra=""
      [[ $name == udp5 ]] && extra=", pxr_model: pxr9"
      [[ $name == udp2 ]] && extra=", pxr_serial: \"$serial\""
      echo "            $name: {pxr_channel_ip: $channel, pxr_address: 10.20.0.$((10 + i))$extra}"
    done
    echo "        rack_a:"
    echo "          vars: {ansible_host: 127.0.0.1}"
    echo "          hosts:"
    i=0
    for p in "${probes[@]}"; do
      read -r name channel model serial <<<"$p"
      i=$((i + 1))
      [[ $channel == 127.* ]] && continue
      local extra=""
      [[ $name == tty3 ]] && extra=", pxr_model: pxr7, pxr_serial: \"$serial\""
      echo "            $name: {pxr_port: $channel, pxr_address: 10.20.0.$((10 + i))$extra}"
    done
    if [[ -n ${2:-} ]]; then printf '%s\n' "        dead:" "          hosts:" "            $2"; fi
  } >"$1"
}
inventory "$work/inventory.yml"
inventory "$work/inventory-dead.yml" "dead1: {pxr_channel_ip: 127.0.0.19, pxr_address: 10.20.0.19}"

playbook() { # name inventory fw-dir [options...]; output in $work/NAME.out, summary in NAME.summary
  local name=$1 inv=$2 dir=$3
  shift 3
  local start=$SECONDS rc=0
  ansible-playbook -i "$inv" "$root/contrib/ansible/probes.yml" -e "fw_dir=$work/$dir" \
    -e "pxr_summary_file=$work/$name.summary" "$@" >"$work/$name.out" 2>&1 || rc=$?
  echo "   ansible-playbook $name: exit status $rc, $((SECONDS - start)) s"
  cat "$work/$name.summary" 2>/dev/null | sed 's/^/   | /'
  return $rc
}
# Probes the recap counts as changed (changed=N with N > 0; the summary tasks change nothing).
recap_changed() {
  sed -n '/PLAY RECAP/,$p' "$work/$1.out" | grep -c ' changed=[1-9]' || true
}
count() { grep -c -- "$2" "$work/$1.summary" || true; }
flash_sums() { (cd "$work" && md5sum ./*.flash); }

step "first run: every probe updated and configured"
playbook first "$work/inventory.yml" new || fail "first run failed: $(tail -30 "$work/first.out")"
[[ $(wc -l <"$work/first.summary") -eq 8 ]] || fail "first run: the summary has not 8 lines"
[[ $(recap_changed first) -eq 8 ]] || fail "first run: changed probes $(recap_changed first), not 8"
[[ $(count first 'network changed') -eq 8 ]] || fail "first run: not every network changed"
[[ $(count first ' -> 1.06 ') -eq 5 ]] || fail "first run: MPC85xx probes not at 1.06"
grep -q 'udp4 .*pxr9-ppc .*1.03 -> 1.05 ' "$work/first.summary" || fail "first run: udp4 (PPC)"
grep -q 'udp5 .*unknown -> 1.06 ' "$work/first.summary" || fail "first run: udp5 (no firmware)"
[[ $(count first 'pxr7 .*1.05 -> 1.07 ') -eq 2 ]] || fail "first run: PXR7 probes not at 1.07"
info=$("$pxrtool" -q --ip 127.0.0.12 info --json)
grep -q '"pxr_ip":"10.20.0.12".*"config_file":"udp2.cfg"' <<<"$info" || fail "udp2 stored network: $info"
info=$("$pxrtool" -q --port "$work/tty3" --model pxr7 info --json)
grep -q '"loaded_logic_version":"1.05".*"pxr_ip":"10.20.0.18"' <<<"$info" || fail "tty3: $info"

step "second run, in batches of three, two at a time: nothing to change"
playbook second "$work/inventory.yml" new -e pxr_batch=3 -e pxr_update_limit=2 || fail "second run failed: $(tail -30 "$work/second.out")"
[[ $(recap_changed second) -eq 0 ]] || fail "second run changed $(recap_changed second) probes"
[[ $(grep -c '^PLAY \[Probes - newest' "$work/second.out") -eq 3 ]] || fail "second run: not three batches"
[[ $(count second 'network unchanged') -eq 8 ]] || fail "second run: a network changed"

step "check mode with newer firmware: reported changed, flash untouched"
flash_sums >"$work/before.md5"
playbook check "$work/inventory.yml" newer --check --diff || fail "check run failed: $(tail -30 "$work/check.out")"
flash_sums >"$work/after.md5"
cmp -s "$work/before.md5" "$work/after.md5" || fail "check mode wrote a flash: $(diff "$work/before.md5" "$work/after.md5")"
[[ $(recap_changed check) -eq 8 ]] || fail "check mode: changed $(recap_changed check) probes, not 8"
[[ $(count check ' -> 1.07 ') -eq 5 ]] || fail "check mode: MPC85xx probes would not go to 1.07"
grep -q '"firmware_version": "1.06"' "$work/check.out" || fail "check mode: no diff of the versions"

step "one probe does not answer (alone in the last batch): it fails, the others are updated"
playbook dead "$work/inventory-dead.yml" newer -e pxr_batch=4 && fail "a dead probe did not fail the run"
grep -q 'dead1 .*FAILED: no probe answers on 127.0.0.19' "$work/dead.summary" ||
  fail "dead probe: summary says $(grep dead1 "$work/dead.summary")"
grep -q 'dead1 .*check the cable' "$work/dead.summary" || fail "dead probe: no hint in the summary"
[[ $(count dead ' -> 1.07 ') -eq 5 ]] || fail "dead run: the others were not updated"
[[ $(count dead 'pxr7 .*1.07 -> 1.08 ') -eq 2 ]] || fail "dead run: PXR7 probes not updated"
grep -q 'dead1 *: .*failed=1' "$work/dead.out" || fail "dead run: the dead probe's host is not failed"
grep -q 'Traceback' "$work/dead.out" && fail "dead run: a traceback"

step "README's GNU parallel recipe: newest firmware and lab.tsv's network, then nothing"
# The recipe is the README's block as written, with the probes listed here.
recipe=$work/recipe
mkdir -p "$recipe" "$XDG_DATA_HOME/pxr"
fw newest 108 107 109 106
mv "$work/newest" "$XDG_DATA_HOME/pxr/firmware" # the newest files, in a place pxrtool searches
awk '/^```/ { if (block ~ /parallel -j4/) print block; block = ""; inside = !inside; next }
     inside { block = block $0 "\n" }' "$root/README.md" | grep -v '^pxrtool list' >"$recipe/recipe.sh"
grep -q 'transmit' "$recipe/recipe.sh" || fail "no parallel recipe in README.md"
candidates=()
for p in "${probes[@]}"; do
  read -r name channel _ <<<"$p"
  case $channel in 127.*) candidates+=(--ip "$channel") ;; *) candidates+=(--port "$channel") ;; esac
done
printf '%s\t%s\t%s\t%s\t%s\t%s\n' \
  31000011 10.20.0.61 255.255.255.0 10.20.0.1 10.20.0.2 udp1.cfg \
  31000013 10.20.0.13 255.255.255.0 10.20.0.1 10.20.0.2 udp3.cfg \
  31000022 10.20.0.62 255.255.0.0 "" "" "" >"$recipe/lab.tsv"
run_recipe() { # name
  (cd "$recipe" && "$pxrtool" list --json "${candidates[@]}" >probes.json &&
    PATH=$build/cli:$PATH PARALLEL_HOME=$work/parallel bash -e recipe.sh >"$1.out" 2>"$1.err")
}
run_recipe first || fail "recipe: $(cat "$recipe/first.err")"
[[ $(grep -c '"command":"update".*"outcome":"passed"' "$recipe/first.out") -eq 8 ]] ||
  fail "recipe: not eight updates: $(cat "$recipe/first.out")"
[[ $(grep -c '"command":"transmit".*"outcome":"passed"' "$recipe/first.out") -eq 2 ]] ||
  fail "recipe: not two transmits: $(cat "$recipe/first.out")"
info=$("$pxrtool" -q --port "$work/tty2" --model pxr7 info --json)
grep -q '"loaded_version":"1.09","newest_version":"1.09".*"loaded_logic_version":"1.06".*"pxr_ip":"10.20.0.62","subnet_mask":"255.255.0.0","gateway":"255.255.255.255"' <<<"$info" ||
  fail "recipe: tty2 is $info"
run_recipe second || fail "recipe, second time: $(cat "$recipe/second.err")"
[[ ! -s $recipe/second.out ]] || fail "recipe, second time: $(cat "$recipe/second.out")"

[[ -n ${PXR_ANSIBLE_TEST_SHOW:-} ]] && cat "$recipe/first.out" "$recipe/recipe.sh" "$work/check.out"
if ((failures > 0)); then
  echo "ansible test: $failures failure(s); outputs:" >&2
  for f in "$work"/*.out; do echo "---- $f" >&2; tail -60 "$f" >&2; done
  exit 1
fi
echo "ansible test: all passed"
exit 0
}
