@echo -off
for %n run (0 15)
  if /i "%0" == "FS%n:\EFI\BOOT\startup.nsh" then
    set -v TolvekMedium FS%n:
    goto FoundMedium
  endif
endfor
echo "TolvekSata: start this script by its full path, FSn:\EFI\BOOT\startup.nsh; nothing was run."
exit /b 0xE

:FoundMedium
%TolvekMedium%\EFI\BOOT\tolvek-arch.nsh %TolvekMedium%\x64
if %lasterror% == 0x0 then
  set -v TolvekArch x64
  goto FoundArch
endif
%TolvekMedium%\EFI\BOOT\tolvek-arch.nsh %TolvekMedium%\aa64
if %lasterror% == 0x0 then
  set -v TolvekArch aa64
  goto FoundArch
endif
echo "TolvekSata: this machine starts neither the x64 nor the aa64 tools of %TolvekMedium%."
exit /b 0x3

:FoundArch
set -v TolvekTools %TolvekMedium%\%TolvekArch%
if "%TolvekShellPath%" == "" then
  set -v TolvekShellPath %path%
endif
set -v path %TolvekTools%\;%TolvekShellPath%
%TolvekMedium%
cd \%TolvekArch%
echo "TolvekSata: %TolvekTools% is on the path: TolvekSata.efi, RaidCapture.efi, help TolvekSata."
if exist %TolvekMedium%\provision.nsh then
  %TolvekMedium%\EFI\BOOT\tolvek-provision.nsh
  exit /b %lasterror%
endif
%TolvekTools%\TolvekSata.efi /ST
echo "TolvekSata: TolvekSata.efi /? lists the commands."
