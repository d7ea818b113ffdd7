@echo -off
echo "TolvekSata: running %TolvekMedium%\provision.nsh"
set -v TolvekProvisionEnd no
%TolvekMedium%\provision.nsh
set -v TolvekResult %lasterror%
if not exist %TolvekMedium%\EFI\BOOT\provision-marked.txt then
  echo "TolvekSata: provision.nsh ended with status %TolvekResult%."
  echo "TolvekSata: it has no end marks, so a script error in it would not show."
  exit /b %TolvekResult%
endif
if not "%TolvekProvisionEnd%" == "yes" then
  echo "TolvekSata: provision.nsh stopped before its end (a script error?): status 0x15."
  exit /b 0x15
endif
echo "TolvekSata: provision.nsh ended with status %TolvekResult%."
exit /b %TolvekResult%
