@echo -off
# startup.nsh: sets up the RAID of a new machine, once. On a controller that
# holds no volume yet it creates the mirror "Data" on the disks 0.2 and 0.3;
# a machine whose controller holds a volume already is left as it is, so the
# same script can boot every machine, and boot each one again.
# It ends with the status a caller reads from %lasterror%: 0x0 when the
# mirror was created or the machine was set up already, otherwise the
# status of the step that failed.

# The volume that holds TolvekSata.efi and this script.
FS0:

# Read the controller first. Without a supported driver nothing is done.
TolvekSata.efi /ST >v TolvekStatus
set -v TolvekResult %lasterror%
if not %TolvekResult% == 0x0 then
  echo "Provisioning: cannot read the RAID controller (status %TolvekResult%)."
  exit /b %TolvekResult%
endif

# /ST lists the volumes first: "(None found)" when there is none, otherwise
# a "RAID Level:" line for each. The shell splits the report into words at
# blanks (not at line ends), and the first of those two words decides.
for %w in %TolvekStatus%
  if "%w" == "(None" then
    goto CreateMirror
  endif
  if "%w" == "Level:" then
    goto SetUpAlready
  endif
endfor
set -d TolvekStatus
echo "Provisioning: the status report shows no volume list; nothing changed."
exit /b 0x2

:SetUpAlready
set -d TolvekStatus
echo "Provisioning: the controller holds a volume already; nothing changed."
exit /b 0

:CreateMirror
set -d TolvekStatus
# This copy forgets /Y: the tool asks its question, and waits for a key.
TolvekSata.efi /C:Data /L:1 /DS:0.2 0.3
set -v TolvekResult %lasterror%
if not %TolvekResult% == 0x0 then
  echo "Provisioning: creating the mirror failed (status %TolvekResult%)."
  exit /b %TolvekResult%
endif
echo "Provisioning: the mirror Data was created; restart the machine."
exit /b 0
