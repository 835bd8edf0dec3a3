#include "platform/win_commctrl.h"

void InitCommonControls() {}

DWORD GetGuiResources(HANDLE, DWORD) { return 0; }
