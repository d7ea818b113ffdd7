"""The boot media of a release and their boots: gpt (the partition table),
fat_image (a FAT image made the same from the same files), iso (the hybrid
ISO), medium (what a medium holds), build (tools/make-media), boot (the
media booted as machines boot them)."""
