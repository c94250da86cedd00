#!/usr/bin/env bash
# The velmora-server Debian package: built, its metadata and files checked, its
# systemd unit verified, and the service started from a temporary root with
# the sample configuration, as an unprivileged user: /healthz answers.
# Its files live in private folders under $TMPDIR (or /tmp), never in the build
# tree, which may lie where the unprivileged user cannot enter.
set -euo pipefail
build=$1
work=$(mktemp -d)
home=
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$work" ${home:+"$home"}
}
trap cleanup EXIT
trap 'exit 143' TERM INT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackServerConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/velmora-server_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmora-server ] || fail "package name $(field Package)"
[ "$(field Version)" = "$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ] ||
  fail "version $(field Version)"
depends=$(field Depends)
for library in libc6 libstdc++6 libpq5 libsqlite3-0 libpango-1.0-0 libpangocairo-1.0-0 libcairo2 \
  libqrencode4 fonts-wqy-microhei; do
  grep -q "\b$library\b" <<<"$depends" || fail "no dependency on $library: $depends"
done
grep -Eq 'libqt6|libcurl' <<<"$depends" && fail "the service depends on the program's libraries: $depends"

actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' \
  ./etc/velmora-server/velmora-server.conf \
  ./usr/bin/velmora-server \
  ./usr/lib/systemd/system/velmora-server.service \
  ./usr/share/doc/velmora-server/changelog.gz \
  ./usr/share/doc/velmora-server/copyright \
  ./usr/share/man/man8/velmora-server.8.gz | sort)
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") || true; fail "files"; }
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/velmora-server/velmora-server.conf "$work/control/conffiles" ||
  fail "the configuration is not a conffile"

dpkg -x "$deb" "$work/root"
unit=$work/root/usr/lib/systemd/system/velmora-server.service
for directive in DynamicUser=yes StateDirectory=velmora-server ProtectSystem=strict \
  NoNewPrivileges=yes Restart=on-failure ProtectHome=yes CapabilityBoundingSet= \
  EnvironmentFile=-/etc/velmora-server/velmora-server.conf; do
  grep -qx -- "$directive" "$unit" || fail "the unit lacks $directive"
done
# systemd-analyze verify wants the binary it starts where the unit says: a copy
# of the unit names the one in the temporary root.
sed "s#/usr/bin/velmora-server#$work/root/usr/bin/velmora-server#" "$unit" >"$work/velmora-server.service"
verified=$(systemd-analyze verify --man=no "$work/velmora-server.service" 2>&1) ||
  fail "systemd-analyze verify: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify: $verified"

# Started as the unit starts it (store in the state directory, options from
# the sample configuration), on a free port, as nobody when run as root: then
# nobody gets a private folder of its own, with a copy of the binary and the
# state directory, since it may reach neither the build tree nor $work.
VELMORA_SERVER_OPTIONS=
# shellcheck disable=SC1091
. "$work/root/etc/velmora-server/velmora-server.conf"
[[ "$VELMORA_SERVER_OPTIONS" == *--public-base* ]] || fail "the sample configuration sets no public base"
binary=$work/root/usr/bin/velmora-server
state=$work/state
run_as=()
if [ "$(id -u)" = 0 ]; then
  home=$(mktemp -d)
  install -m 0755 "$binary" "$home/velmora-server"
  binary=$home/velmora-server
  state=$home/state
  mkdir "$state"
  chown -R nobody:nogroup "$home"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs)
  "${run_as[@]}" test -x "$binary" -a -w "$state" ||
    fail "the nobody user cannot reach $home (is a folder above it closed to others? set TMPDIR to one it can enter)"
else
  mkdir "$state"
fi
# shellcheck disable=SC2086
"${run_as[@]}" "$binary" --store "$state/links.sqlite3" \
  $VELMORA_SERVER_OPTIONS --port 0 >"$work/server.log" 2>&1 &
pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/server.log"; fail "the service did not start"; }
  sleep 0.1
done
[ -n "$port" ] || fail "the service named no port"
[ "$(curl -s "http://127.0.0.1:$port/healthz")" = ok ] || fail "/healthz did not answer ok"
[ -f "$state/links.sqlite3" ] || fail "no store in the state directory"
kill -TERM "$pid"
wait "$pid" || fail "the service did not stop cleanly"
pid=
echo "1 passed, 0 failed"
