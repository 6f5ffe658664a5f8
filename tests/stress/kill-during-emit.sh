#!/usr/bin/env bash
# Kills tevkoc with SIGKILL while it writes a large .mir file, many times, and
# checks that the destination is always either the earlier document, byte for
# byte, or the complete new one: never a part. Slow (a 32 MB document per
# run), so it is not part of `make test`; run it by hand:
#
#   tests/stress/kill-during-emit.sh [path/to/tevkoc] [runs]
set -euo pipefail
tevkoc="$(realpath "${1:-build/bin/tevkoc}")"
runs="${2:-20}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 -c "
print('\n'.join(f'def f{i}():\n    pass\n' for i in range(100000)))
print('def main():\n    pass')" > big.py
printf 'def main():\n    pass\n' > small.py
"$tevkoc" big.py --emit-ir complete.mir > /dev/null
"$tevkoc" small.py --emit-ir earlier.mir > /dev/null

killed=0 earlier=0 complete=0
for ((run = 1; run <= runs; run++)); do
  cp earlier.mir out.mir
  rm -f .out.mir.*.tmp
  "$tevkoc" big.py --emit-ir out.mir > /dev/null &
  pid=$!
  # Wait until the temporary file exists (the write has begun), then let the
  # write run for a varying moment before the kill.
  for ((i = 0; i < 2000; i++)); do
    compgen -G '.out.mir.*.tmp' > /dev/null && break
    sleep 0.005
  done
  sleep "$(printf '0.%03d' $((RANDOM % 400)))"
  kill -KILL "$pid" 2> /dev/null && killed=$((killed + 1)) || true
  wait "$pid" 2> /dev/null || true
  if cmp -s out.mir earlier.mir; then
    earlier=$((earlier + 1))
  elif cmp -s out.mir complete.mir; then
    complete=$((complete + 1))
  else
    echo "run $run: out.mir is neither the earlier nor the complete document ($(stat -c %s out.mir) bytes)" >&2
    exit 1
  fi
done
echo "kill-during-emit: $runs runs, $killed killed; the earlier file $earlier times, the complete one $complete times; never a part"
