// Derived record fields that a scenario gave directly: one bit each in a
// record's Given mask. The model keeps a given field's value instead of
// deriving it, and the writer writes it back.
#pragma once

#define SIM_DISK_GIVEN_FREE_BLOCKS (1u << 0)
#define SIM_DISK_GIVEN_STATE (1u << 1)
#define SIM_DISK_GIVEN_ARRAY (1u << 2)
#define SIM_DISK_GIVEN_STATE_CODE (1u << 3)
#define SIM_DISK_GIVEN_MEMBERSHIP (1u << 4)
#define SIM_DISK_GIVEN_METADATA (1u << 5)

#define SIM_ARRAY_GIVEN_NUM_DISKS (1u << 0)
#define SIM_ARRAY_GIVEN_RAID_DEVS (1u << 1)
#define SIM_ARRAY_GIVEN_FREE_MB (1u << 2)
#define SIM_ARRAY_GIVEN_STATE (1u << 3)
#define SIM_ARRAY_GIVEN_TOTAL_MB (1u << 4)

#define SIM_VOLUME_GIVEN_TOTAL_BLOCKS (1u << 0)
#define SIM_VOLUME_GIVEN_MEMBER_DISKS (1u << 1)
#define SIM_VOLUME_GIVEN_DOMAINS (1u << 2)
#define SIM_VOLUME_GIVEN_CACHE_STATE (1u << 3)
#define SIM_VOLUME_GIVEN_CACHE_DIRTY (1u << 4)
#define SIM_VOLUME_GIVEN_STATE_CODE (1u << 5)
#define SIM_VOLUME_GIVEN_LEVEL_CODE (1u << 6)
#define SIM_VOLUME_GIVEN_CACHE_MODE_CODE (1u << 7)
#define SIM_VOLUME_GIVEN_CACHE_DETAIL_CODE (1u << 8)
#define SIM_VOLUME_GIVEN_RAID_LEVEL (1u << 9)

#define SIM_QUENTA_GIVEN_TOTAL_BLOCKS (1u << 0)
