"""tools/rehearse's own logic beside the boot layer: inputs (the script and
the captures, checked before any boot), boot (the boots of one machine) and
report (its table, JSON and kept transcripts)."""
