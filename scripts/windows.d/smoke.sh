#!/usr/bin/env bash
# The program of the zip, started as an office starts it: unzipped into a
# folder of its own and run under Wine on a virtual X server. The splash,
# the login as admin/admin, a student registered, the student list saved as
# PDF from the report preview and read back. On failure the screen is kept
# in build-win64/smoke-failure.png and what the program said in
# build-win64/smoke-program.log.
#
#   smoke.sh ZIP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$(dirname "$zip")
work=$(mktemp -d /tmp/quillmere-win-smoke.XXXXXX)
xvfb_pid="" app_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "smoke: $*" >&2
  import -window root "$out/smoke-failure.png" 2>/dev/null || true
  cp "$work/program.log" "$out/smoke-program.log" 2>/dev/null || true
  exit 1
}

# The id of the first visible window whose title matches, waiting up to $2 s.
window() {
  local pattern=$1 limit=${2:-30} i id
  for ((i = 0; i < limit * 4; i++)); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.25
  done
  return 1
}
gone() {
  local pattern=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 4; i++)); do
    xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || return 0
    sleep 0.25
  done
  return 1
}
# A click into a window, brought to the front first: another window of the
# program may lie over the spot.
click() {
  xdotool windowraise "$1" 2>/dev/null || true
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  sleep 0.3
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}

unzip -q "$zip" -d "$work"
prog="$work/Quillmere"
[ -f "$prog/quillmere.exe" ] || fail "the zip holds no Quillmere/quillmere.exe"

n=$((50 + RANDOM % 200))
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
sleep 1
# The program on Windows' own platform, not the test runs' offscreen one.
unset QT_QPA_PLATFORM
(cd /tmp && exec "$here/wine-run" "$prog/quillmere.exe") >"$work/program.log" 2>&1 &
app_pid=$!

window '^Form_Flash$' 60 >/dev/null || fail "the splash window did not show"
login=$(window '^用户登陆$' 60) || fail "the login window did not follow the splash"
xdotool windowactivate --sync "$login" 2>/dev/null || xdotool windowfocus --sync "$login"
sleep 0.5
xdotool type --delay 50 admin
xdotool key Tab
xdotool type --delay 50 admin
xdotool key alt+e
main=$(window 'Quillmere1.0版$' 30) || fail "the main window did not open after logging in as admin"
echo "smoke: logged in; the main window is up" >&2

# A student registered: 学生信息管理, then 学生注册 (Alt+A) with a number and
# a name, 添加 (Alt+A), the confirmation closed.
click "$main" 60 51
students=$(window '^学生信息管理$' 20) || fail "the student window did not open"
xdotool windowactivate --sync "$students" 2>/dev/null || true
xdotool key alt+a
register=$(window '^学生注册$' 20) || fail "the registration window did not open"
xdotool windowactivate --sync "$register" 2>/dev/null || true
sleep 0.5
xdotool type --delay 50 0099001
xdotool key Tab
xdotool type --delay 50 'Wine Smoke'
xdotool key alt+a
window '^添加信息$' 20 >/dev/null || fail "the registration was not confirmed"
xdotool key Return
gone '^添加信息$' 10 || fail "the confirmation did not close"
xdotool key alt+c
gone '^学生注册$' 10 || fail "the registration window did not close"
echo "smoke: a student registered" >&2

# The student list previewed and saved as PDF (the preview's "保存为 PDF...",
# the file named in Windows' save dialog), then read back.
click "$main" 60 322
chooser=$(window '^数据报表输出$' 20) || fail "the report chooser did not open"
click "$chooser" 84 55
preview=$(window '^学生信息表$' 30) || fail "the student list's preview did not open"
sleep 1
xdotool windowactivate --sync "$preview" 2>/dev/null || true
xdotool key ctrl+s
save=$(window '^保存为 PDF$' 20) || fail "the save dialog did not open"
pdf="$work/students.pdf"
xdotool windowactivate --sync "$save" 2>/dev/null || true
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 30 "Z:${pdf//\//\\}"
xdotool key Return
for ((i = 0; i < 60 && ! -s "$pdf"; i++)); do sleep 0.5; done
[ -s "$pdf" ] || fail "no PDF was written"
text=$(pdftotext -enc UTF-8 "$pdf" -)
grep -q '学生信息表' <<<"$text" || fail "the PDF lacks the report's title: $text"
grep -q '0099001' <<<"$text" || fail "the PDF lacks the student's number: $text"
grep -q 'Wine Smoke' <<<"$text" || fail "the PDF lacks the student's name: $text"
echo "smoke: the student list saved as PDF and read back" >&2

xdotool key Escape
gone '^学生信息表$' 10 || true
click "$main" 60 431
for ((i = 0; i < 40; i++)); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "退出系统 did not end the program"
fi
wait "$app_pid" || fail "the program ended with an error"
app_pid=""
echo "smoke: the program ended by 退出系统" >&2
