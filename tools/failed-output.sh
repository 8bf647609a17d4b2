#!/usr/bin/env bash
# After a red CTest run: what each failed test said last, so that the end of
# a long log (often all a CI page keeps) names the cause and not only the test.
# Usage: tools/failed-output.sh <build dir>
set -u
dir=${1:?build dir}
failed=$dir/Testing/Temporary/LastTestsFailed.log
log=$dir/Testing/Temporary/LastTest.log
[[ -s "$failed" && -f "$log" ]] || exit 0
echo "==== what the failed tests said last ===="
cut -d: -f2- "$failed" | while IFS= read -r name; do
  # A test's block runs from its "start time" line to "<end of output>".
  awk -v name="$name" '
    index($0, "\"" name "\" start time:") == 1 { inside = 1; next }
    inside && /^<end of output>/ { exit }
    inside { print }' "$log" |
    grep -E 'Gave up|Still running|Error|error:|FAILED|not ok|Expected|actual|expected|Failure|Sanitizer|timed out' |
    tail -n 12 | sed "s|^|$name: |" | cut -c1-300
done
exit 0
