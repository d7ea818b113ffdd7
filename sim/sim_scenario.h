// The scenario reader's pieces: the reader's position, the values it reads,
// and what a load remembers until the scenario is finished.
#pragma once

#include "format/scenario_fields.h"
#include "sim_model.h"

#define SIM_SECTION_NONE 0
#define SIM_SECTION_FIRMWARE 1
#define SIM_SECTION_INSTANCE 2
#define SIM_SECTION_DISK 3
#define SIM_SECTION_ARRAY 4
#define SIM_SECTION_VOLUME 5
#define SIM_SECTION_QUENTA 6
#define SIM_SECTION_ANSWERS 7
#define SIM_SECTION_MACHINE 8

struct SIM_READER {
  const CHAR8* File;
  UINT32 Line;
  SIM_ERROR* Error;
  UINT8 Section;
  UINT8 Instance;
  UINT8 Index;
};

// What one load remembers beyond the model: which numbered sections were
// written and where, for the checks once every line is read.
struct SIM_LOAD_STATE {
  UINT32 InstanceLine[SIM_MAX_INSTANCES];
  UINT32 DisksSeen[SIM_MAX_INSTANCES];
  UINT32 ArraysSeen[SIM_MAX_INSTANCES];
  UINT32 VolumesSeen[SIM_MAX_INSTANCES];
  UINT32 DiskSlotsLine[SIM_MAX_INSTANCES];
};
extern constinit SIM_LOAD_STATE gSimLoad;

// "FILE:LINE: KEY: message"; always returns 0, so a reader can
// "return SimFail (...)".
BOOLEAN SimFailAt(SIM_ERROR* Error, const CHAR8* File, UINT32 Line, const CHAR8* Key, const CHAR8* Message);
BOOLEAN SimFail(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Message);

BOOLEAN SimCheckText(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);
// Value readers: each reports its own error and returns 0 on a bad value.
BOOLEAN SimReadNumber(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT64 Max, UINT64* Out);
// A number of at most Max into a field of any unsigned width.
template <typename T>
BOOLEAN SimReadInto(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT64 Max, T* Out) {
  UINT64 Number;
  if (!SimReadNumber(Reader, Key, Value, Max, &Number)) {
    return 0;
  }
  *Out = static_cast<T>(Number);
  return 1;
}
BOOLEAN SimReadYesNo(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT8* Out);
BOOLEAN SimReadLevel(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT32* Out);
BOOLEAN SimReadSize(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT64* Blocks);
BOOLEAN SimReadList(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT32* Out, UINT8 Max,
                    UINT8* Count, UINT64 MaxValue, BOOLEAN AllowFail);
BOOLEAN SimReadDiskMask(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT32* Mask);
BOOLEAN SimReadSlot(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT8* Slot);
// Sets a field of a record table; Known is 0 when the key is not in the table.
BOOLEAN SimReadRecordField(SIM_READER* Reader, const SIM_FIELD* Table, UINTN Count, const CHAR8* Key,
                           const CHAR8* Value, VOID* Record, UINT32* Given, BOOLEAN* Known);

// One section header (the text between the brackets) and one KEY = VALUE
// line of the current section (sim_scenario_keys.cpp).
BOOLEAN SimReadSection(SIM_READER* Reader, CHAR8* Header);
BOOLEAN SimReadKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);

// The keys of each section with a model behind it (sim_model_keys.cpp,
// sim_instance_keys.cpp).
BOOLEAN SimReadInstanceKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);
BOOLEAN SimReadDiskKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);
BOOLEAN SimReadArrayKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);
BOOLEAN SimReadVolumeKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);
BOOLEAN SimReadQuentaKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);
// The identity of the captured machine (sim_machine_keys.cpp).
BOOLEAN SimReadMachineKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);
// "OPERATION ARG... = ANSWER" of an [answers] section (sim_answers.cpp).
BOOLEAN SimReadAnswerKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value);

// The checks and settlements once every line is read (sim_finish.cpp).
BOOLEAN SimFinishScenario(SIM_ERROR* Error, const CHAR8* File);
