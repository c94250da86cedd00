# The figures of the service's benchmark scripts, side by side. Sourced.
# ROW_LABEL_WIDTH (22) and ROW_DECIMALS (2) set a table's shape.

# median [min-max] of a list of numbers
stats() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s %s\n", m, v[1], v[NR]}'; }

# One line: ours and theirs as median [min-max], their ratio, and the verdict
# against the goal (kind min: ratio >= goal; max: ratio <= goal; -: none).
row() {  # label ours theirs goal min|max|-
  local label=$1 ours=$2 theirs=$3 goal=$4 kind=$5
  read -r om omin omax < <(stats "$ours")
  read -r tm tmin tmax < <(stats "$theirs")
  awk -v l="$label" -v om="$om" -v omin="$omin" -v omax="$omax" -v tm="$tm" -v tmin="$tmin" \
      -v tmax="$tmax" -v g="$goal" -v k="$kind" -v w="${ROW_LABEL_WIDTH:-22}" \
      -v d="${ROW_DECIMALS:-2}" 'BEGIN {
    r = (tm > 0) ? om / tm : 0
    verdict = (k == "-") ? "" : sprintf("%s %.1fx %s", (k == "max") ? "<=" : ">=", g,
                                        ((k == "max") ? (r <= g) : (r >= g)) ? "ok" : "MISSED")
    n = "%10." d "f [%9." d "f-%9." d "f]"
    printf("%-" w "s " n " " n " %6.2fx  %s\n", l, om, omin, omax, tm, tmin, tmax, r, verdict)
  }'
}
