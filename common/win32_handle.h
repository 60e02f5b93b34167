#pragma once
// The Win32 handles held by OwnedHandle, each with what closes it.

#include <windows.h>

#include "owned_handle.h"

// A device context of GetDC, given back to the window it came from.
inline void ReleaseWindowDC(HDC dc) { ReleaseDC(WindowFromDC(dc), dc); }

using KernelHandle = OwnedHandle<HANDLE, &CloseHandle>;
using GdiFont = OwnedHandle<HFONT, &DeleteObject>;
using GdiBitmap = OwnedHandle<HBITMAP, &DeleteObject>;
using WindowDC = OwnedHandle<HDC, &ReleaseWindowDC>;
using MemoryDC = OwnedHandle<HDC, &DeleteDC>;
