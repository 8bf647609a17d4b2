#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (1920x1080x24 unless
# KESMO_XVFB_SCREEN says otherwise), and ends the display with it.
# Opt-in, for tests of frames, moves and screens:
#   KESMO_XVFB_MONITORS="1920x1080+0+0 1920x1080+1920+0" splits the screen
#     into monitors named kesmo-1, kesmo-2, ... Only the first holds the
#     server's one output, and GTK 3 lists no monitor without one: the
#     others are the window manager's alone. Xinerama is no way round it:
#     GTK 3 reads monitors from RandR only, and Xvfb lays every screen of
#     its Xinerama at the origin;
#   KESMO_XVFB_WM=openbox runs openbox with tests/support/openbox.xml alone,
#     and starts the command once it manages the display.
# The server picks a free display number itself (-displayfd): choosing one
# beforehand, as xvfb-run -a does, lets parallel tests pick the same number,
# and one test then talks to the other's server.
# WebKitGTK sandboxes its web processes in user namespaces; where the machine
# cannot make them (a container run as root), this test command alone lets
# WebKit run them unsandboxed. The application itself never does.
set -euo pipefail
if ! unshare --user --map-root-user true 2>/dev/null; then
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
export NO_AT_BRIDGE=1

work=$(mktemp -d "${TMPDIR:-/tmp}/kesmo-xvfb.XXXXXX")
server=
manager=
cleanup() {
  if [[ -n $manager ]]; then
    kill "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true
  fi
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server accepts every cookie in its file, whatever display an entry
# names; the client's entry is written once the number is known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$work/server" "$work/client" # xauth warns of a file it must create
xauth -q -f "$work/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
mkfifo "$work/display"
# -noreset: a test file starts the application several times, and a server
# that resets when its last client leaves refuses the next one meanwhile.
Xvfb -screen 0 "${KESMO_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
  -auth "$work/server" -displayfd 3 3>"$work/display" 2>"$work/log" &
server=$!
number=
read -r -t 60 number <"$work/display" || true
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "Xvfb did not start:" >&2
  cat "$work/log" >&2
  exit 1
fi
export XAUTHORITY="$work/client"
xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$number"

# The first monitor takes the server's one output ("screen"), which drops the
# monitor the server made for it; the others hold no output.
output=screen
index=0
for monitor in ${KESMO_XVFB_MONITORS:-}; do
  if [[ ! $monitor =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
    echo "Not a monitor: $monitor (WIDTHxHEIGHT+X+Y)" >&2
    exit 1
  fi
  index=$((index + 1))
  # Millimetres at 96 dots an inch, so that nothing reads a scale into them.
  width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
  xrandr --setmonitor "kesmo-$index" \
    "$width/$((width * 254 / 960))x$height/$((height * 254 / 960))+${BASH_REMATCH[3]}+${BASH_REMATCH[4]}" \
    "$output" >/dev/null
  output=none
done

case ${KESMO_XVFB_WM:-} in
  '') ;;
  openbox)
    # Its own configuration only: no user's files, no autostart.
    mkdir -p "$work/config"
    XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config" \
      openbox --config-file "$(cd "$(dirname "$0")" && pwd)/openbox.xml" >"$work/manager.log" 2>&1 &
    manager=$!
    # It manages the display once it owns the selection and answers for it.
    waited=0
    until wmctrl -m >/dev/null 2>&1; do
      if ! kill -0 "$manager" 2>/dev/null || ((waited++ >= 1200)); then
        echo "openbox did not start:" >&2
        cat "$work/manager.log" >&2
        exit 1
      fi
      sleep 0.05
    done
    ;;
  *)
    echo "Unknown window manager: $KESMO_XVFB_WM" >&2
    exit 1
    ;;
esac

status=0
"$@" || status=$?
exit "$status"
