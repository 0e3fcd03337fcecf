// The project tree and the project dialogs.
#pragma once

void SUBREFRESHPROJECTTREE();

void SUBUPDATEPROJECTTREEOPENSTATES();
