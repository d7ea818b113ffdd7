@echo -off
# Starts an image of the folder %1 that changes nothing: on a machine of
# another architecture the shell cannot start it and ends this script alone
# with status 0x3; on the machine's own it ends with 0x0.
%1\TolvekSata.efi /? >v TolvekProbe
set -d TolvekProbe
exit /b 0
