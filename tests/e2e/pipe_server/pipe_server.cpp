// Pipe server: what someone who wants to answer a program's serial port in
// the terminal's place would run. It makes the named pipe, says "listening",
// waits for a client for the time given, and says "client" or "no client".
//
//   pipe_server \\.\pipe\NAME MILLISECONDS

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pipe_server \\\\.\\pipe\\NAME MILLISECONDS\n");
    return 2;
  }
  const HANDLE pipe = CreateNamedPipeA(argv[1], PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                                       4096, 0, nullptr);
  const HANDLE connected = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (pipe == INVALID_HANDLE_VALUE || connected == nullptr) {
    std::fprintf(stderr, "cannot make the pipe, error %lu\n", GetLastError());
    return 2;
  }
  OVERLAPPED ov{};
  ov.hEvent = connected;
  bool client = ConnectNamedPipe(pipe, &ov) != FALSE || GetLastError() == ERROR_PIPE_CONNECTED;
  std::printf("listening\n");
  std::fflush(stdout);
  if (!client && GetLastError() == ERROR_IO_PENDING)
    client = WaitForSingleObject(connected, static_cast<DWORD>(std::atol(argv[2]))) == WAIT_OBJECT_0;
  std::printf(client ? "client\n" : "no client\n");
  std::fflush(stdout);
  return 0;
}
