#!/usr/bin/env bash
# The offline demo (make demo): two runs of trawlfeed against the fake feed
# service on this machine, no network needed.
#
#   bash tools/demo.sh BUILD_DIR
#
# BUILD_DIR is a native build (build/ by default in the Makefile, which builds
# it first): it holds trawlfeed and testing/fakefeed. Everything happens in
# the scratch folder demo/ at the top of the repository (git ignores it),
# which is made afresh on every start: the two example lists are copied
# there, the fake service serves a script of listings from demo/service/,
# and every connection of the tool goes to it (TRAWLFEED_CONNECT_TO). As
# today's servers do, the service answers each plain http request with
# "301 Moved Permanently" to the same address over https, and serves the
# feed over TLS on the same port with the test certificate of
# *.craigslist.org (testing/certs/); the tool trusts the test CA through
# TRAWLFEED_CA_FILE. The first run finds every listing new and writes
# demo/trawlfeed.html; then a few listings are added to the script, and the
# second run finds only those.
# Each run that writes the report opens it as usual (xdg-open); without an
# opener the run just ends.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
tool="$build_dir/trawlfeed"
fakefeed="$build_dir/testing/fakefeed"
certs="$repo/testing/certs"
for program in "$tool" "$fakefeed"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; make demo builds it" >&2
    exit 1
  fi
done

demo="$repo/demo"
rm -rf "$demo"
mkdir -p "$demo/service"
cp "$repo/examples/clcities.txt" "$repo/examples/clsearch.txt" "$demo/"
script="$demo/service/feed.txt"

# Listings of the last two days, so that the report shows two day headings.
today=$(date +%Y-%m-%d)
yesterday=$(date -d yesterday +%Y-%m-%d 2>/dev/null || date -v-1d +%Y-%m-%d)

# The feeds of the example lists: each search's section answers sfbay's
# requests first and boston's second: the plain request with a redirect to
# https, then the same request over TLS with the feed.
bike_feed='/search/bia?query=road+bike&format=rss'
synth_feed='/search/sss?query=vintage+synthesizer&format=rss'
moved() { echo "redirect 301 https://$1.craigslist.org$2"; }

# Writes the script of the first run; with "more", the listings that the
# second run finds new are in it too.
write_script() {
  local more=${1:-}
  {
    echo "[$bike_feed]"
    moved sfbay "$bike_feed"
    echo "rss"
    [ -n "$more" ] && echo "item Steel road bike, 58 cm - \$350|http://sfbay.craigslist.org/bik/d/steel-road-bike/7000000107.html|${today}T11:42:00-08:00"
    echo "item Carbon road bike, 54 cm - \$900|http://sfbay.craigslist.org/bik/d/carbon-road-bike/7000000101.html|${today}T08:15:00-08:00"
    echo "item Vintage road bike, lugged frame - \$275|http://sfbay.craigslist.org/bik/d/vintage-road-bike/7000000102.html|${yesterday}T17:30:00-08:00"
    moved boston "$bike_feed"
    echo "rss"
    echo "item Road bike, new tires - \$400|http://boston.craigslist.org/bik/d/road-bike-new-tires/7000000201.html|${today}T09:05:00-05:00"
    [ -n "$more" ] && echo "item Aluminium road bike - \$250|http://boston.craigslist.org/bik/d/aluminium-road-bike/7000000207.html|${today}T12:10:00-05:00"
    echo "item Womens road bike, 50 cm - \$320|http://boston.craigslist.org/bik/d/womens-road-bike/7000000202.html|${yesterday}T14:20:00-05:00"
    echo "[$synth_feed]"
    moved sfbay "$synth_feed"
    echo "rss"
    echo "item Vintage analog synthesizer - \$1200|http://sfbay.craigslist.org/msg/d/vintage-analog-synth/7000000301.html|${today}T07:55:00-08:00"
    echo "item 80s polyphonic synthesizer - \$800|http://sfbay.craigslist.org/msg/d/polyphonic-synth/7000000302.html|${yesterday}T19:45:00-08:00"
    moved boston "$synth_feed"
    echo "rss"
    [ -n "$more" ] && echo "item Vintage synthesizer with case - \$650|http://boston.craigslist.org/msg/d/synth-with-case/7000000407.html|${today}T13:30:00-05:00"
    echo "item Vintage synthesizer module - \$150|http://boston.craigslist.org/msg/d/synth-module/7000000401.html|${yesterday}T10:00:00-05:00"
  } > "$script.tmp"
  # In one step: the service reads the script again for every request.
  mv "$script.tmp" "$script"
}

write_script

# The service prints "PORT <n>" once it listens.
coproc FAKEFEED {
  exec "$fakefeed" --port 0 --log "$demo/service/requests.log" \
    --tls-cert "$certs/good.pem" --tls-key "$certs/server.key" "$script"
}
fakefeed_pid=$FAKEFEED_PID
fakefeed_out=${FAKEFEED[0]}
stop_service() {
  kill "$fakefeed_pid" 2>/dev/null || true
  wait "$fakefeed_pid" 2>/dev/null || true
}
trap stop_service EXIT

read -r word port <&"$fakefeed_out" || true
if [ "${word:-}" != PORT ] || [ -z "${port:-}" ]; then
  echo "demo: the fake feed service did not start" >&2
  exit 1
fi

run_tool() {
  (cd "$demo" && TRAWLFEED_CONNECT_TO="127.0.0.1:$port" \
    TRAWLFEED_CA_FILE="$certs/ca.ca.pem" "$tool")
}

echo "== Fake feed service on 127.0.0.1:$port (http answered with 301 to https);"
echo "   working in $demo"
echo "== First run: no report yet, so every listing is new"
echo
run_tool
echo
echo "== Three listings added to the feeds; second run: only they are new"
echo
write_script more
run_tool
echo

stop_service
trap - EXIT
echo "== Done. The report: $demo/trawlfeed.html"
echo "   (the requests the service received: $demo/service/requests.log)"
