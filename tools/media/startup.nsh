@echo -off
# The boot medium's start: the UEFI Shell of \EFI\BOOT runs this file first.
# It finds the medium, puts the tools of the machine's architecture on the
# shell's path, then runs the site's \provision.nsh when the medium holds
# one, else TolvekSata.efi /ST, and leaves the shell at its prompt.
# Every variable it sets is volatile: nothing stays in the machine's
# firmware settings.

# The medium: the shell's own file system, else the first that holds this
# medium's files (a shell started with a command line of its own has no
# %homefilesystem%, one that was not started from the medium another).
if "%homefilesystem%" == "" then
  goto SearchMedium
endif
set -v TolvekMedium %homefilesystem%
if exist %TolvekMedium%\EFI\BOOT\tolvek-arch.nsh then
  goto FoundMedium
endif
:SearchMedium
for %n run (0 15)
  if exist FS%n:\EFI\BOOT\tolvek-arch.nsh then
    set -v TolvekMedium FS%n:
    goto FoundMedium
  endif
endfor
echo "TolvekSata: none of FS0: to FS15: holds this medium's files; nothing was run."
exit /b 0xE

# The folder of the machine's architecture: the shell cannot start an
# image of another one, which ends the nested script alone (status 0x3).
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
set -v path %path%;%TolvekMedium%\%TolvekArch%\
%TolvekMedium%
cd \
echo "TolvekSata: %TolvekMedium%\%TolvekArch% is on the path: TolvekSata.efi, RaidCapture.efi, help TolvekSata."
if exist %TolvekMedium%\provision.nsh then
  echo "TolvekSata: running %TolvekMedium%\provision.nsh"
  %TolvekMedium%\provision.nsh
  set -v TolvekResult %lasterror%
  echo "TolvekSata: provision.nsh ended with status %TolvekResult%."
  exit /b %TolvekResult%
endif
TolvekSata.efi /ST
echo "TolvekSata: TolvekSata.efi /? lists the commands."
