#!/bin/sh
# Runs a command on the X display of $DISPLAY with openbox managing its windows, as on a desktop:
# frames, placement and focus are the window manager's. Started for the command, ended after it.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager manages windows once it names itself on the root window.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  i=$((i + 1))
  if [ "$i" -gt 200 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "openbox did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
