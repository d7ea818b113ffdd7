@echo -off
%1\TolvekSata.efi /? >v TolvekProbe
set -d TolvekProbe
exit /b 0
