"""The boot layer: everything that boots the real UEFI Shell in QEMU, one
concern a module (README.md beside this file tells how a run goes).

From the bottom up, each module importing only those above it:

    paths            where the tree, its builds and the medium's own files are
    firmwares        the table of firmwares and architectures a run boots
    shell_image      the UEFI Shell taken out of an EDK II firmware file
    fat              mtools, as every FAT image here is written and read
    esp              the ESP image of a run (bare, or on a partitioned disk)
    script           commands, keys, quoting and the generated startup.nsh
    screen           the serial terminal's escapes, attributes, comparing
    emulator_watch   what the host did to QEMU while its guest was silent
    session          one boot's serial line followed: keys, markers, stalls
    boot             run(): QEMU started, followed and its results split
    batch            TolvekSata.efi in firmware: one run, or a batch of cases
    cases            the behaviour cases in firmware (python3 -m tolvekboot.cases)
    machine_identity a capture's [machine] section and QEMU's -smbios for it
    media            the boot media: gpt, iso, fat_image, medium, build, boot
    net              network boot: server, relay, certs, namespace, boot
    rehearsal        tools/rehearse: inputs, driver_option, boot, medium, report
    capture_log      captures out of console logs, checked and filed
    release          make-dist and check-reproducible
    cli              the front ends' command lines (tools/*), on argparse (what
                     they share needs nothing of the package: cases uses it)

The front ends in tools/ find this package beside themselves (Python puts a
script's own folder first on its path); the tests get it through the
PYTHONPATH CTest sets for them.
"""
