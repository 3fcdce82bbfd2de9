/* Test helper for the Windows build of the end-to-end fault cases
   (e2e_faults.py), built there with mingw-w64 and run under Wine:

     helper hold FILE [SHARE]       holds FILE open until standard input
                                    ends: for reading, sharing what SHARE
                                    names (r read, w write, d delete), or
                                    without SHARE for reading and writing,
                                    sharing nothing
     helper run DELAY_US PROGRAM [ARGUMENT]
                                    runs PROGRAM (with ARGUMENT); with
                                    DELAY_US >= 0 ends it with
                                    TerminateProcess that long after its
                                    "Found " line */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Hold(const char* name, const char* share_letters) {
  DWORD share = 0;
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  if (share_letters != NULL) {
    access = GENERIC_READ;
    if (strchr(share_letters, 'r')) share |= FILE_SHARE_READ;
    if (strchr(share_letters, 'w')) share |= FILE_SHARE_WRITE;
    if (strchr(share_letters, 'd')) share |= FILE_SHARE_DELETE;
  }
  HANDLE file = CreateFileA(name, access, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    printf("FAILED %lu\n", GetLastError());
    return 1;
  }
  printf("HELD\n");
  fflush(stdout);
  char buffer[64];
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}

/* Runs `program`, copying its output to ours. With delay_us >= 0, once a
   line beginning "Found " has ended, waits delay_us microseconds and ends
   the program with TerminateProcess; "KILLED" or "ENDED" then goes to the
   standard error. */
static int Run(long delay_us, const char* program, const char* argument) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE out_read, out_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return 2;
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = out_write;
  PROCESS_INFORMATION process;
  char command[4096];
  snprintf(command, sizeof command, "\"%s\"%s%s", program, argument ? " " : "",
           argument ? argument : "");
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "cannot start %s: %lu\n", program, GetLastError());
    return 2;
  }
  CloseHandle(out_write);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  static char seen[1 << 16];
  size_t seen_length = 0;
  int found = 0;
  char buffer[4096];
  DWORD got, written;
  while (ReadFile(out_read, buffer, sizeof buffer, &got, NULL) && got > 0) {
    WriteFile(out, buffer, got, &written, NULL);
    if (delay_us < 0 || found) continue;
    size_t keep = got < sizeof seen - seen_length ? got : sizeof seen - seen_length;
    memcpy(seen + seen_length, buffer, keep);
    seen_length += keep;
    char* at = NULL;
    for (size_t i = 0; i + 6 <= seen_length && !at; ++i) {
      if (memcmp(seen + i, "Found ", 6) == 0) at = seen + i;
    }
    if (at && memchr(at, '\n', seen_length - (size_t)(at - seen))) {
      found = 1;
      LARGE_INTEGER frequency, start, now;
      QueryPerformanceFrequency(&frequency);
      QueryPerformanceCounter(&start);
      do {
        QueryPerformanceCounter(&now);
      } while ((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart < delay_us);
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
        fprintf(stderr, "ENDED\n");
      } else {
        TerminateProcess(process.hProcess, 137);
        fprintf(stderr, "KILLED\n");
      }
      break;
    }
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(out_read);
  return 0;
}

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "hold") == 0) {
    return Hold(argv[2], argc == 4 ? argv[3] : NULL);
  }
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "run") == 0) {
    return Run(atol(argv[2]), argv[3], argc == 5 ? argv[4] : NULL);
  }
  fprintf(stderr, "usage: helper hold FILE | helper run DELAY_US PROGRAM [ARGUMENT]\n");
  return 2;
}
