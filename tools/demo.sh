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
# the service does today, it refuses its feed address (403) and serves its
# search pages; as today's servers do, it answers each plain http request
# with "301 Moved Permanently" to the same address over https, and serves
# over TLS on the same port with the test certificate of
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

# The service as it is today: its feed address answers 403, and the run
# reads the search pages instead (once one page was read, the later feeds
# ask their page alone). Each page section answers sfbay's requests first
# and boston's second: the plain request with a redirect to https, then the
# same request over TLS with the page.
bike_feed='/search/bia?query=road+bike&format=rss'
bike_page='/search/bia?query=road+bike'
synth_page='/search/sss?query=vintage+synthesizer'
moved() { echo "redirect 301 https://$1.craigslist.org$2"; }

# Writes the script of the first run; with "more", the listings that the
# second run finds new are in it too. A listing: title|link|price|place.
write_script() {
  local more=${1:-}
  {
    echo "[$bike_feed]"
    moved sfbay "$bike_feed"
    echo "status HTTP/1.1 403 Forbidden"
    echo "[$bike_page]"
    moved sfbay "$bike_page"
    echo "page sfbay road bike"
    [ -n "$more" ] && echo "listing Steel road bike, 58 cm|https://sfbay.craigslist.org/sfc/bik/d/steel-road-bike/7000000107.html|\$350|inner sunset"
    echo "listing Carbon road bike, 54 cm|https://sfbay.craigslist.org/eby/bik/d/carbon-road-bike/7000000101.html|\$900|oakland"
    echo "listing Vintage road bike &amp; lugged frame|/pen/bik/d/vintage-road-bike/7000000102.html|\$275|palo alto"
    moved boston "$bike_page"
    echo "page boston road bike"
    echo "listing Road bike, new tires|https://boston.craigslist.org/gbs/bik/d/road-bike-new-tires/7000000201.html|\$400|cambridge"
    [ -n "$more" ] && echo "listing Aluminium road bike|https://boston.craigslist.org/nos/bik/d/aluminium-road-bike/7000000207.html|\$250|"
    echo "listing Womens road bike, 50 cm|https://boston.craigslist.org/sob/bik/d/womens-road-bike/7000000202.html||quincy"
    echo "[$synth_page]"
    moved sfbay "$synth_page"
    echo "page sfbay vintage synthesizer"
    echo "listing Vintage analog synthesizer|https://sfbay.craigslist.org/sfc/msg/d/vintage-analog-synth/7000000301.html|\$1,200|mission district"
    echo "listing 80s polyphonic synthesizer|https://sfbay.craigslist.org/sby/msg/d/polyphonic-synth/7000000302.html|\$800|san jose"
    moved boston "$synth_page"
    echo "page boston vintage synthesizer"
    [ -n "$more" ] && echo "listing Vintage synthesizer with case|https://boston.craigslist.org/gbs/msg/d/synth-with-case/7000000407.html|\$650|somerville"
    echo "listing Vintage synthesizer module|https://boston.craigslist.org/gbs/msg/d/synth-module/7000000401.html|\$150|boston"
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

echo "== Fake service on 127.0.0.1:$port (http answered with 301 to https; the feed"
echo "   address refused with 403, the search pages served);"
echo "   working in $demo"
echo "== First run: no report yet, so every listing is new"
echo
run_tool
echo
echo "== Three listings added to the pages; second run: only they are new"
echo
write_script more
run_tool
echo

stop_service
trap - EXIT
echo "== Done. The report: $demo/trawlfeed.html"
echo "   (the requests the service received: $demo/service/requests.log)"
