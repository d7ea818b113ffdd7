// The information report (/I): per controller, every disk slot, volume and
// array field by field, and the Quenta Volume.
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "report_sections.h"
#include "reports.h"

// The name the driver gives a member volume that users are not shown.
static constexpr const CHAR8* kHiddenMemberName = "##NGSA_MEMBER##";

// The report's own failures never fail the run.
static RUN_RESULT InformationReport(RUN_CONTEXT* Run) {
  ConsolePrint("--CONTROLLER INFORMATION--\n\n");
  for (UINT8 Index = 0; Index < Run->ControllerCount; Index++) {
    const RAID_CONTROLLER* Controller = &Run->Controllers[Index];
    ConsolePrint("Controller Name:  %s\n\n", Controller->Name);
    ConsolePrint("Physical Disks Controlled by RAID on this controller:\n");
    ReportDisks(Run, Controller);
    ReportVolumes(Run, Controller);
    ReportArrays(Run, Controller);
    ReportQuentaVolume(Run, Controller);
  }
  return RUN_DONE;
}

constexpr COMMAND_DESCRIPTOR kInformationReportCommand = {OPTION_I, COMMIT_NEVER, 0, 0, InformationReport, nullptr};

VOID ReportVolumes(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller) {
  ConsolePrint("RAID Volumes\n");
  RAID_VOLUME_INFO Volume;
  // Cleared once, as the disk record is: the first volume never shows what
  // the stack held.
  FillBytes(&Volume, 0, sizeof(Volume));
  UINT8 Count = GetVolumeCount(Controller);
  UINT8 Shown = Count;
  for (UINT8 Index = 0; Index < Count; Index++) {
    (void)GetVolumeInfo(Controller, Index, &Volume);  // the driver fills every index below its count
    // The marker ends in a NUL, so the comparison stops within the 16-byte
    // name even when the name has none. The hidden volume keeps its place in
    // the numbering: the headings of the others show their own index.
    if (CompareText(Volume.Name, kHiddenMemberName, TEXT_COMPARE_ALL) == 0) {
      Shown--;
      continue;
    }
    CHAR8 LevelName[20];
    FormatText(LevelName, sizeof(LevelName), "%R", Volume.RaidLevel);
    ConsolePrint("Volume %d / %d\n", Index + 1, Count);
    ConsolePrint(" SerialNo:%.16s\n", Volume.Name);
    ConsolePrint(" RaidLevel:%s     TargetId:0x%x     MemberDisks:%d         StripSize:%dKB\n", LevelName,
                 Volume.TargetId, Volume.MemberDisks, Volume.StripSize);
    ConsolePrint(" TotalBlocks: 0x%08lx%08lx  Domains/Mirrors:%d\n", HighHalf(Volume.TotalBlocks),
                 LowHalf(Volume.TotalBlocks), Volume.DomainsMirrors);
    ConsolePrint(" Array:%d\n", Volume.Array);
    ConsolePrint(" MapState:%d     MigrState:%d    MigrType:%d\n", Volume.MapState, Volume.MigrState,
                 Volume.MigrType);
    PauseAfterItem(Run);
  }
  PrintSectionSeparator();
  ConsolePrint(" Total Volumes = %d\n\n", Shown);
}

VOID ReportArrays(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller) {
  ConsolePrint("RAID Arrays\n");
  RAID_ARRAY_INFO Array;
  FillBytes(&Array, 0, sizeof(Array));
  UINT8 Count = GetArrayCount(Controller);
  for (UINT8 Index = 0; Index < Count; Index++) {
    (void)GetArrayInfo(Controller, Index, &Array);  // the driver fills every index below its count
    ConsolePrint("Array %d / %d\n", Index + 1, Count);
    ConsolePrint(" NumDisks:%d     RAIDDevs:%d\n", Array.NumDisks, Array.RAIDDevs);
    ConsolePrint(" State:%d     TotalMB: %ld         FreeMB:%ld\n", Array.State, Array.TotalMB, Array.FreeMB);
    PauseAfterItem(Run);
  }
  PrintSectionSeparator();
  ConsolePrint(" Total Arrays = %d\n\n", Count);
}

// The words for the Quenta Volume's migration type and separation mode, by
// value 1 and 2; any other value is "Unknown".
static constexpr const CHAR8* gMigrationTypeWords[2] = {"Creation", "Separation"};
static constexpr const CHAR8* gSeparationModeWords[2] = {"Not safe", "Safe"};
static_assert(QUENTA_MIGRATION_CREATION == 1 && QUENTA_MIGRATION_SEPARATION == 2);
static_assert(QUENTA_SEPARATION_NOT_SAFE == 1 && QUENTA_SEPARATION_SAFE == 2);

static const CHAR8* QuentaWord(UINT32 Value, const CHAR8* const (&Words)[2]) {
  return (Value == 1 || Value == 2) ? Words[Value - 1] : "Unknown";
}

VOID ReportQuentaVolume(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller) {
  ConsolePrint("Quenta Volume\n");
  QUENTA_VOLUME_INFO Quenta;
  FillBytes(&Quenta, 0, sizeof(Quenta));
  if (GetQuentaVolumeInfo(Controller, &Quenta) != 0) {
    ConsolePrint("(Not present)\n");
  } else {
    ConsolePrint(" Name: %.44s\n", Quenta.Name);
    ConsolePrint(" Migration type: %s\n", QuentaWord(Quenta.MigrationType, gMigrationTypeWords));
    ConsolePrint(" Separation mode: %s\n", QuentaWord(Quenta.SeparationMode, gSeparationModeWords));
    ConsolePrint(" TotalBlocks: 0x%08lx%08lx\n", HighHalf(Quenta.TotalBlocks), LowHalf(Quenta.TotalBlocks));
    PauseAfterItem(Run);
  }
  PrintSectionSeparator();
}
