#pragma once
// A window of the platform (HWND on Windows), passed through the portable
// code as an opaque value; nullptr is "no window".
using WindowHandle = void*;
