#!/bin/sh
# Runs every protocol transcript under valgrind's memcheck on a built server
# (default: the Release build, build-release/korval) and lists the
# transcripts for which memcheck reports errors, with the first lines of
# each report. Each transcript's output and exit status are still compared
# by the transcript runner. Too slow for the test suite: run it by hand.
#
# Usage: tools/memcheck.sh [server] [transcript-name-pattern]
# MEMCHECK_LOGS: where the logs go (default build-release/memcheck/,
# <name>.log for memcheck, <name>.diff for the runner).
# MEMCHECK_JOBS: transcripts run at once (default 1).
set -u
cd "$(dirname "$0")/.."
server=$(realpath "${1:-build-release/korval}")
pattern=${2:-*}
logs=$(realpath -m "${MEMCHECK_LOGS:-build-release/memcheck}")
jobs=${MEMCHECK_JOBS:-1}
mkdir -p "$logs"
wrapper="$logs/server.sh"
# The runner clears the KORVAL_ switches of this environment, so the
# wrapper learns the server and its log through other names.
cat > "$wrapper" <<'WRAPPER'
#!/bin/sh
exec valgrind --tool=memcheck --quiet --track-origins=yes --num-callers=30 \
  --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --log-file="$MEMCHECK_LOG" "$MEMCHECK_SERVER"
WRAPPER
chmod +x "$wrapper"

rm -f "$logs"/*.log "$logs"/*.diff "$logs"/*.differs
export MEMCHECK_SERVER="$server" MEMCHECK_LOGS_DIR="$logs" MEMCHECK_WRAPPER="$wrapper"
for input in tests/server/transcripts/$pattern.in; do
  printf '%s\n' "${input%.in}"
done | xargs -P "$jobs" -n 1 sh -c '
  name=$(basename "$1")
  MEMCHECK_LOG="$MEMCHECK_LOGS_DIR/$name.log" \
    sh tests/server/run_transcript.sh "$MEMCHECK_WRAPPER" "$1" > "$MEMCHECK_LOGS_DIR/$name.diff" 2>&1 ||
    echo "$name" > "$MEMCHECK_LOGS_DIR/$name.differs"' sh
count=$(ls tests/server/transcripts/$pattern.in | wc -l)

dirty=0
for input in tests/server/transcripts/$pattern.in; do
  name=$(basename "${input%.in}")
  if [ -f "$logs/$name.differs" ]; then
    echo "== $name: transcript differs under memcheck (see $logs/$name.diff)"
  fi
  if [ -s "$logs/$name.log" ]; then
    dirty=$((dirty + 1))
    echo "== $name: memcheck reports"
    head -n 40 "$logs/$name.log"
  fi
done
echo "$dirty of $count transcripts with memcheck reports"
[ "$dirty" -eq 0 ]
