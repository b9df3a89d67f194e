# Sourced by the benchmarks that time the installed programs, with build, source_dir and work
# set: makes the flow workspace (installed tree, software key, sealcloud on loopback) in $work,
# stops its sealcloud when the script ends, enters $work, and defines the timing helpers.
mkdir -p "$work"
# The trap is set first: a set-up that fails after starting sealcloud must not leave it running.
trap 'kill $(cat "$work/cloud.pid" 2>/dev/null) 2>/dev/null || true' EXIT
bash "$source_dir/tests/data/flow_workspace.sh" "$(command -v cmake)" "$build" "$source_dir" "$work" >"$work/setup.log" 2>&1 ||
  { cat "$work/setup.log"; exit 1; }
cd "$work"
export XDG_DATA_HOME=$work/appdata

seconds() {  # seconds COMMAND...: wall time of one run, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
column_median() {  # column_median AWK_EXPRESSION: the median over rounds.txt of a value per round
  awk "{ print $1 }" rounds.txt | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
sealcad() { prefix/bin/sealcad --ukey ukey "$@" </dev/null; }
