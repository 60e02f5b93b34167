#pragma once
// Windows only. From now on the process loads DLLs from the system folder
// only, never from its own folder or the current one: the accounts that use
// a program may add files beside it, and a DLL planted there, loaded later by
// the common dialogs or the shell, would run as whoever started the program.
// Call it first thing. Windows 7 without its update KB2533623 lacks the
// call: there nothing changes and the result is false.

bool LoadDllsFromSystemFolderOnly();
