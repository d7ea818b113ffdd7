"""The release beside the boot layer: dist (the release folder and its
SHA256SUMS, tools/make-dist) and reproducible (the release built twice and
compared, tools/check-reproducible)."""
