// The codes of a record's code fields (a disk's or a volume's StateCode, a
// volume's RaidLevelCode, CacheModeCode and CacheDetailCode) where a
// scenario leaves them to be derived. A loaded scenario's records hold
// these unless the scenario gives its own; GetCodeText answers their words,
// which an [answers] section may give for each.
#pragma once

#include "platform/efi.h"

// Each range holds one kind of word.
#define SIM_CODE_DISK_EMPTY 0x100u
#define SIM_CODE_DISK_FREE 0x101u
#define SIM_CODE_DISK_MEMBER 0x102u
#define SIM_CODE_DISK_SPARE 0x103u
#define SIM_CODE_DISK_FAILED 0x104u
#define SIM_CODE_DISK_SMART 0x105u
#define SIM_CODE_DISK_FOREIGN 0x106u
#define SIM_CODE_DISK_CONCATENATED 0x107u
#define SIM_CODE_VOLUME_NORMAL 0x200u
#define SIM_CODE_VOLUME_DEGRADED 0x201u
#define SIM_CODE_VOLUME_FAILED 0x202u
#define SIM_CODE_VOLUME_LOCKED 0x203u
#define SIM_CODE_VOLUME_MASTER_ONLY 0x204u
#define SIM_CODE_VOLUME_RECOVERY_ONLY 0x205u
#define SIM_CODE_LEVEL_RAID0 0x300u
#define SIM_CODE_LEVEL_RAID1 0x301u
#define SIM_CODE_LEVEL_RAID5 0x302u
#define SIM_CODE_LEVEL_RAID10 0x303u
#define SIM_CODE_LEVEL_QMV 0x304u
#define SIM_CODE_LEVEL_SDR0 0x305u
#define SIM_CODE_LEVEL_UNKNOWN 0x3FFu
#define SIM_CODE_CACHE_OFF 0x400u
#define SIM_CODE_CACHE_ENHANCED 0x401u
#define SIM_CODE_CACHE_MAXIMIZED 0x402u
#define SIM_CODE_DETAIL_NONE 0x500u
#define SIM_CODE_DETAIL_CLEAN 0x501u
#define SIM_CODE_DETAIL_DIRTY 0x502u

// Every code above, once each, in this order: a capture asks the driver
// for the words of all of them, since a change on the copy can give a
// record any one of them although none showed it at the capture.
inline constexpr UINT32 kSimCodes[] = {
    SIM_CODE_DISK_EMPTY,         SIM_CODE_DISK_FREE,         SIM_CODE_DISK_MEMBER,
    SIM_CODE_DISK_SPARE,         SIM_CODE_DISK_FAILED,       SIM_CODE_DISK_SMART,
    SIM_CODE_DISK_FOREIGN,       SIM_CODE_DISK_CONCATENATED, SIM_CODE_VOLUME_NORMAL,
    SIM_CODE_VOLUME_DEGRADED,    SIM_CODE_VOLUME_FAILED,     SIM_CODE_VOLUME_LOCKED,
    SIM_CODE_VOLUME_MASTER_ONLY, SIM_CODE_VOLUME_RECOVERY_ONLY, SIM_CODE_LEVEL_RAID0,
    SIM_CODE_LEVEL_RAID1,        SIM_CODE_LEVEL_RAID5,       SIM_CODE_LEVEL_RAID10,
    SIM_CODE_LEVEL_QMV,          SIM_CODE_LEVEL_SDR0,        SIM_CODE_LEVEL_UNKNOWN,
    SIM_CODE_CACHE_OFF,          SIM_CODE_CACHE_ENHANCED,    SIM_CODE_CACHE_MAXIMIZED,
    SIM_CODE_DETAIL_NONE,        SIM_CODE_DETAIL_CLEAN,      SIM_CODE_DETAIL_DIRTY,
};

// The codes by index.
constexpr UINTN SimCodeCount() { return sizeof(kSimCodes) / sizeof(kSimCodes[0]); }
constexpr UINT32 SimCodeAt(UINTN Index) { return Index < SimCodeCount() ? kSimCodes[Index] : 0; }
