#!/usr/bin/env bash
# A .cti built from the plain GigE Vision modules exports exactly the GenTL functions the
# shipped producer exports.
#   exports_exactly_gentl.sh PRODUCER.cti EXPECTED_EXPORTS.txt
set -euo pipefail
diff <(nm -D --defined-only "$1" | awk 'NF == 3 { print $3 }' | sort) <(grep -v '^\s*$' "$2" | sort)
