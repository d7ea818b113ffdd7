// The machine identity a scenario's [machine] section holds, and how it is
// written.
#pragma once

#include "scenario_writer.h"

// The machine a capture was taken on, as its [machine] section names it:
// the SMBIOS system record's texts, the firmware's vendor and revision, the
// firmware clock at the capture, and the capture's version. An empty text
// is one the machine did not give (written as the word none). The host
// firmware offers these as its own identity and clock.
#define SIM_MACHINE_TEXT_SIZE 65  // 64 characters and the NUL
#define SIM_UUID_TEXT_SIZE 37     // 8-4-4-4-12 hexadecimal digits and the NUL

struct SIM_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
};

struct SIM_MACHINE {
  UINT8 Seen;  // a [machine] section was read
  CHAR8 Manufacturer[SIM_MACHINE_TEXT_SIZE];
  CHAR8 Product[SIM_MACHINE_TEXT_SIZE];
  CHAR8 Serial[SIM_MACHINE_TEXT_SIZE];
  CHAR8 Uuid[SIM_UUID_TEXT_SIZE];  // lower case
  CHAR8 FirmwareVendor[SIM_MACHINE_TEXT_SIZE];
  UINT32 FirmwareRevision;
  UINT8 HasTime;  // 0: the clock fails
  SIM_TIME Captured;
  CHAR8 CaptureVersion[SIM_MACHINE_TEXT_SIZE];
};

// The [machine] section: a text in double quotes, a text or value the
// machine did not give as the word none. The capture writes it through the
// same function as the state writer, so both always agree.
VOID SimPutMachine(SIM_OUT* Out, const SIM_MACHINE* Machine);
// "YYYY-MM-DD HH:MM:SS"
VOID SimPutTime(SIM_OUT* Out, const SIM_TIME* Time);
