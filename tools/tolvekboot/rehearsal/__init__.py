"""tools/rehearse's own logic beside the boot layer: inputs (the script and
the captures, checked before any boot), boot (the boots of one machine),
driver_option and medium (its boots from a site's medium, the driver loaded
by the firmware first) and report (its table, JSON and kept transcripts)."""
