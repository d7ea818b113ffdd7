// How much one scenario holds: instances, disk slots, arrays and volumes of
// an instance, the lengths of its texts and of its lists, and the values
// that stand for "none" and for "fail". The reader refuses more; the
// capture keeps to them.
#pragma once

#define SIM_MAX_INSTANCES 4
#define SIM_MAX_DISKS 32
#define SIM_MAX_ARRAYS 16
#define SIM_MAX_VOLUMES 16
#define SIM_NAME_SIZE 32
#define SIM_PIN_TEXT_SIZE 64
#define SIM_MAX_PROGRESS 16
#define SIM_MAX_SYNC_FAILS 8

// Recorded answers of one instance: how many numbers and texts its
// [answers] section holds, how long a text is (95 characters and the NUL),
// and how many arguments an answer is kept for.
#define SIM_MAX_ANSWERS 2048
#define SIM_MAX_TEXT_ANSWERS 256
#define SIM_ANSWER_TEXT_SIZE 96
#define SIM_ANSWER_ARGS 3

// No disk slot, array or volume (a disk in no array, a volume nothing
// caches).
#define SIM_NONE 0xFFu
// A step of a list of progress answers that fails: the word fail.
#define SIM_PROGRESS_FAILED 0xFFFFFFFFu
