#pragma once
// The shell's special folders. Only the per-user application-data folder exists here: $XDG_DATA_HOME when
// it is an absolute path, else $HOME/.local/share (the home folder from the user database when HOME is
// unset).

#include "platform/win_types.h"

constexpr int CSIDL_APPDATA = 0x001A;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

/// Writes the folder of `csidl` as an engine path (at most MAX_PATH bytes with the terminator) into
/// `path`. S_OK on success; E_INVALIDARG for any other folder id; E_FAIL when the folder is unknown or
/// its path is too long, with `path` left empty. The window, token and flags are ignored.
HRESULT SHGetFolderPathA(HWND window, int csidl, HANDLE token, DWORD flags, LPSTR path);
