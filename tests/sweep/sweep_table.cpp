// The command lines of the fault sweeps, by group. Each group is one test,
// so the groups run side by side; a line names the world it needs.
#include "sweep_table.h"

// Worlds the shipped scenarios do not hold, as lines appended to one.
#define TWO_VOLUMES "[volume 0]\nname = Stripe\nlevel = raid0\ndisks = 2 3\nsize = 100GB\n" \
                    "[volume 1]\nname = Mirror\nlevel = raid1\ndisks = 0 1\nsize = 100GB"
#define MIRROR_AND_FOREIGN "[volume 0]\nname = Mirror\nlevel = raid1\ndisks = 0 1\n[disk 5]\nmetadata = yes"
#define THREE_FREE_DISKS "[disk 3]\npresent = no\n[disk 4]\npresent = no\n[disk 5]\npresent = no"
#define ONE_ARRAY_ONE_FREE "[volume 0]\nname = System\nlevel = raid1\ndisks = 0 1\nsize = 100GB\n" \
                           "[disk 3]\npresent = no\n[disk 4]\npresent = no\n[disk 5]\npresent = no"

const SWEEP_LINE gSweepLines[] = {
    // Reports, the help screen and the refusals before any command, also
    // under other firmware: the legacy shell interface, no console, a
    // console of no size, no PCI root bridge.
    {"reports", "default.scn", "/I", "", "", 0},
    {"reports", "raid1-two-volumes.scn", "/I /P", "kkkkkkkkkkkk", "", 0},
    {"reports", "accel-quenta.scn", "/I", "", "", 0},
    {"reports", "two-instances.scn", "/I", "", "", 1},
    {"reports", "default.scn", "/ST", "", "", 0},
    {"reports", "accelerated.scn", "/ST /P", "kkkkkkkkkk", "", 0},
    {"reports", "accel-hcx.scn", "/ST", "", "", 0},
    {"reports", "recovery.scn", "/ST", "", "", 0},
    {"reports", "default.scn", "/V", "", "", 0},
    {"reports", "default.scn", "/?", "kkkk", "", 0},
    {"reports", "default.scn", "", "kkkk", "", 0},
    {"reports", "default.scn", "/BOGUS", "", "", 0},
    {"reports", "wrong-version.scn", "/V", "", "", 0},
    {"reports", "default.scn", "/V", "", "[firmware]\nshell = interface", 0},
    {"reports", "default.scn", "/I", "", "[firmware]\nconsole = none", 0},
    {"reports", "default.scn", "/ST /P", "kkkkkkkkkkkk", "[firmware]\nconsole = 0x0", 0},

    // Volume creation: chosen disks, automatic choice, every level, sizes
    // and strips, a recovery volume, a volume on an existing array, a
    // one-disk volume, the question, without a PCI root bridge.
    {"create", "default.scn", "/C:Vol1 /L:1 /DS:0.2 0.3 /Y", "", "", 0},
    {"create", "default.scn", "/C:Vol /L:0 /DS:2 3", "y", "", 0},
    {"create", "default.scn", "/C:Parity /L:5 /Y", "", THREE_FREE_DISKS, 0},
    {"create", "default.scn", "/C:Both /L:10 /DS:2 3 4 5 /SS:32 /S:20GB /Q", "", "", 0},
    {"create", "default.scn", "/C:Rescue /QMV /M:0.2 /Sync:manual /DS:2 3 /Y", "", "", 0},
    {"create", "default.scn", "/C:Second /Y", "", ONE_ARRAY_ONE_FREE, 0},
    {"create", "default.scn", "/C:Solo /L:0 /DS:4 /S:50% /Y", "", "", 0},
    {"create", "default.scn", "/C:Mirror", "y", "[disk 2]\npresent = no\n" THREE_FREE_DISKS, 0},
    {"create", "default.scn", "/C:Vol /L:1 /U /DS:2 3 /Y", "", "[firmware]\npci_device_id = none", 0},
    {"create", "raid1-two-volumes.scn", "/C:System /L:1 /DS:0 1 /Y", "", "", 0},

    // Deleting, resetting and spares, each also refused by the driver.
    {"volumes", "default.scn", "/D:Stripe", "y", TWO_VOLUMES, 0},
    {"volumes", "raid1-two-volumes.scn", "/D:System /Y", "", "", 0},
    {"volumes", "default.scn", "/D:Stripe /Q", "", TWO_VOLUMES "\n[volume 0]\nflags = 0x2000", 0},
    {"volumes", "default.scn", "/X", "y", MIRROR_AND_FOREIGN, 0},
    {"volumes", "default.scn", "/X /DS:1 /Y", "", MIRROR_AND_FOREIGN, 0},
    {"volumes", "default.scn", "/X /DS:5 2", "y", MIRROR_AND_FOREIGN, 0},
    {"volumes", "default.scn", "/SP /DS:4 5", "y", "", 0},
    {"volumes", "default.scn", "/SP /DS:4 5 /Y", "", "[disk 5]\nspare = yes", 0},
    {"volumes", "default.scn", "/SP /DS:0.5 /Q", "", "", 0},

    // Cache acceleration: accelerate, remove, write back.
    {"accel", "accel-pair.scn", "/ACCEL:Data Cache enh", "", "", 0},
    {"accel", "accel-pair.scn", "/ACCEL Data Cache MAX /Q", "", "", 0},
    {"accel", "accel-hcx.scn", "/RA", "y", "", 0},
    {"accel", "accelerated.scn", "/RA /Q", "", "[instance 0]\nhibernated = yes", 0},
    {"accel", "accel-hcx.scn", "/SD", "y", "", 0},
    {"accel", "accel-hcx.scn", "/SD /Q", "", "[instance 0]\ncache_sync_length = 1100", 0},
    {"accel", "accel-hcx.scn", "/SD /Y", "", "[instance 0]\ncache_sync_fail = 512", 0},

    // Recovery volumes and the Quenta Volume.
    {"quenta", "accel-recovery.scn", "/EM", "", "", 0},
    {"quenta", "accel-recovery.scn", "/ER /Y", "", "", 0},
    {"quenta", "default.scn", "/CONCAT:0.0 0.4 2048", "", "", 0},
    {"quenta", "default.scn", "/CONCAT:0.0 0.4 0 /Q", "", "", 0},
    {"quenta", "accel-quenta.scn", "/DECONCAT:safe", "", "", 0},
    {"quenta", "quenta.scn", "/DECONCAT:unsafe /Y", "", "[instance 0]\nseparation_progress = 0 20 fail", 0},
    {"quenta", "accel-quenta.scn", "/DECONCAT:safe", "", "[instance 0]\nseparation_data = lost", 0},
};

const size_t gSweepLineCount = sizeof(gSweepLines) / sizeof(gSweepLines[0]);
