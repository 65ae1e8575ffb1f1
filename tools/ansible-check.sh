#!/usr/bin/env bash
# The Ansible collection wantools.wan (collections/): builds its tarball with ansible-galaxy,
# installs it into a temporary collections path and, from there, has ansible-doc render
# every module, runs its unit tests (a fake wanmode; the names and words held against the
# built wanmode's), runs a playbook on this host with the built wanmode, and lints the
# modules' EXAMPLES and the playbooks with ansible-lint --offline.
#
# Usage: tools/ansible-check.sh [BUILD_DIR]   (default: build; built already)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
source_dir=$repo/collections/ansible_collections/wantools/wan
modules=(hdlc pvc info)
# Debian's own, whatever python3 comes first on PATH.
python=/usr/bin/python3

"$repo/tools/ensure-packages.sh" ansible-core ansible-lint python3
for file in "$build/bin/wanmode" "$build/share/wantools/words"; do
  [ -e "$file" ] || { echo "ansible-check: $file is missing: build the tree first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wantest-ansible.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=0
export ANSIBLE_INVENTORY_UNPARSED_WARNING=0 ANSIBLE_HOME=$work/home LC_ALL=C.UTF-8

echo "--- ansible-galaxy collection build and install"
ansible-galaxy collection build "$source_dir" --output-path "$work/dist"
tarball=$(echo "$work"/dist/wantools-wan-*.tar.gz)
ansible-galaxy collection install "$tarball" -p "$work/collections"
installed=$work/collections/ansible_collections/wantools/wan
# Nothing that a build leaves lying about goes into the tarball.
if tar -tzf "$tarball" | grep -E '__pycache__|\.pyc$'; then
  echo "ansible-check: the tarball holds compiled Python" >&2
  exit 1
fi

echo "--- ansible-doc"
listed=$(ansible-doc -l wantools.wan | awk '{print $1}' | sort | tr '\n' ' ')
[ "$listed" = "wantools.wan.hdlc wantools.wan.info wantools.wan.pvc " ] ||
  { echo "ansible-check: ansible-doc -l lists: $listed" >&2; exit 1; }
for module in "${modules[@]}"; do
  ansible-doc "wantools.wan.$module" >"$work/$module.doc"
  for section in EXAMPLES 'RETURN VALUES'; do
    grep -q "^$section:" "$work/$module.doc" ||
      { echo "ansible-check: ansible-doc wantools.wan.$module shows no $section" >&2; exit 1; }
  done
done

echo "--- unit tests"
(cd "$work/collections" && WANTOOLS_WANMODE=$build/bin/wanmode \
  WANTOOLS_WORDS=$build/share/wantools/words PYTHONPATH=$work/collections PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m unittest discover -s ansible_collections/wantools/wan/tests/unit -t . -p 'test_*.py')

echo "--- a playbook on this host with the built wanmode"
PATH=$build/bin:$PATH ansible-playbook -c local -i localhost, \
  -e ansible_python_interpreter="$python" "$repo/tests/ansible/host.yml"

echo "--- ansible-lint --offline"
lint=$work/lint
mkdir -p "$lint"
for module in "${modules[@]}"; do
  "$python" - "$installed/plugins/modules/$module.py" "$lint/examples-$module.yml" <<'EOF'
import ast, sys
source, target = sys.argv[1], sys.argv[2]
tree = ast.parse(open(source).read())
examples = next(node.value.value for node in tree.body if isinstance(node, ast.Assign)
                and node.targets[0].id == "EXAMPLES")
tasks = "".join("    " + line if line.strip() else "\n" for line in examples.strip("\n").splitlines(True))
with open(target, "w") as out:
    out.write("---\n- name: The examples of %s\n  hosts: all\n  gather_facts: false\n  tasks:\n%s\n"
              % (source.rsplit("/", 1)[-1], tasks))
EOF
done
cp "$repo/tests/ansible/host.yml" "$repo/tests/system/systemd/cases/ansible/root/usr/lib/wantest/site.yml" "$lint/"
(cd "$lint" && git init -q . && ansible-lint --offline --nocolor -q ./*.yml)

echo "ansible-check: the collection builds, installs, documents its ${#modules[@]} modules, passes its unit tests, runs, and lints clean"
