/* SPDX-License-Identifier: GPL-2.0-or-later */
/* A Windows program that holds a file open and shares it with no one, as
 * an editor or a backup tool may: hold_open.exe FILE READY-FILE RELEASE-FILE.
 * Once the file is open it makes READY-FILE; it lets go when RELEASE-FILE
 * appears, or after ten minutes. Exit status 0, or 1 when FILE cannot be had. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    HANDLE held, ready;
    int i;
    if (argc != 4) return 2;
    held = CreateFileW(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) return 1;
    ready = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    for (i = 0; i < 6000; ++i) {
        if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(100);
    }
    CloseHandle(held);
    return 0;
}
