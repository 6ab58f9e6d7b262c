/* receive_hook.dll: stands in, for the Wine checks only, for the part of Windows' serial driver
 * that Wine 8 does not provide: the completion of an overlapped WaitCommEvent(EV_RXCHAR).
 *
 * Qt Serial Port waits for received bytes with an overlapped WaitCommEvent on a port that is
 * associated with an I/O completion port, and starts its ReadFile only once the completion packet
 * of that wait arrives. Wine's serial code posts no completion packet for WaitCommEvent (reads
 * and writes it completes as Windows does), so under Wine the reply of a sensor is never read.
 *
 * Loaded into the unchanged program (hooked_start.exe does it before the program's own code
 * runs), this DLL patches Qt6SerialPort.dll's imports:
 *   CreateIoCompletionPort  notes which completion port and key a file handle was given;
 *   WaitCommEvent           for such a handle, with an OVERLAPPED and EV_RXCHAR in its mask: the
 *                           wait is left pending, and a thread polls ClearCommError every 2 ms;
 *                           once bytes are in the input queue it sets the event mask to EV_RXCHAR
 *                           and posts the packet Windows posts (the OVERLAPPED, the key, 4 bytes:
 *                           the size of the mask) to the completion port;
 *   CancelIo                ends such a pending wait first, as Windows' cancellation does, so that
 *                           no packet is posted for a port being closed.
 * Everything else (ReadFile, WriteFile, the port's settings) stays Wine's own. */
#include <windows.h>

#include <string.h>

typedef HANDLE(WINAPI *CreateIoCompletionPortFn)(HANDLE, HANDLE, ULONG_PTR, DWORD);
typedef BOOL(WINAPI *WaitCommEventFn)(HANDLE, LPDWORD, LPOVERLAPPED);
typedef BOOL(WINAPI *CancelIoFn)(HANDLE);

static CreateIoCompletionPortFn realCreateIoCompletionPort;
static WaitCommEventFn realWaitCommEvent;
static CancelIoFn realCancelIo;

/* A file handle associated with a completion port, and its pending wait if any. */
struct port_entry {
    HANDLE file;
    HANDLE port;
    ULONG_PTR key;
    DWORD *mask;            /* the pending wait's event mask, NULL when none is pending */
    OVERLAPPED *overlapped;
};

enum { kEntries = 64, kPollMs = 2 };
static struct port_entry entries[kEntries];
static CRITICAL_SECTION lock;
static HANDLE wake;         /* set when a wait is left pending */
static HANDLE poller;

static struct port_entry *entry_of(HANDLE file)
{
    for (int i = 0; i < kEntries; ++i)
        if (entries[i].file == file)
            return &entries[i];
    return NULL;
}

static DWORD WINAPI poll_waits(void *unused)
{
    (void)unused;
    for (;;) {
        int pending = 0;
        EnterCriticalSection(&lock);
        for (int i = 0; i < kEntries; ++i) {
            struct port_entry *e = &entries[i];
            if (!e->mask)
                continue;
            DWORD errors = 0;
            COMSTAT status;
            memset(&status, 0, sizeof status);
            if (!ClearCommError(e->file, &errors, &status)) {
                /* The handle is gone: nothing is waiting on it any more. */
                e->mask = NULL;
                e->overlapped = NULL;
                continue;
            }
            if (status.cbInQue == 0) {
                pending = 1;
                continue;
            }
            *e->mask = EV_RXCHAR;
            e->overlapped->Internal = 0; /* STATUS_SUCCESS */
            e->overlapped->InternalHigh = sizeof(DWORD);
            PostQueuedCompletionStatus(e->port, sizeof(DWORD), e->key, e->overlapped);
            e->mask = NULL;
            e->overlapped = NULL;
        }
        LeaveCriticalSection(&lock);
        if (pending)
            Sleep(kPollMs);
        else
            WaitForSingleObject(wake, INFINITE);
    }
    return 0;
}

static HANDLE WINAPI hookedCreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD threads)
{
    HANDLE port = realCreateIoCompletionPort(file, existing, key, threads);
    if (port && file != INVALID_HANDLE_VALUE) {
        EnterCriticalSection(&lock);
        struct port_entry *e = entry_of(file);
        if (!e)
            e = entry_of(NULL);
        if (e) {
            e->file = file;
            e->port = port;
            e->key = key;
            e->mask = NULL;
            e->overlapped = NULL;
        }
        LeaveCriticalSection(&lock);
    }
    return port;
}

static BOOL WINAPI hookedWaitCommEvent(HANDLE file, LPDWORD mask, LPOVERLAPPED overlapped)
{
    DWORD wanted = 0;
    if (!overlapped || !mask || !GetCommMask(file, &wanted) || !(wanted & EV_RXCHAR))
        return realWaitCommEvent(file, mask, overlapped);
    EnterCriticalSection(&lock);
    struct port_entry *e = entry_of(file);
    if (!e) {
        LeaveCriticalSection(&lock);
        return realWaitCommEvent(file, mask, overlapped);
    }
    if (e->mask) {
        /* Windows allows one wait at a time on a port. */
        LeaveCriticalSection(&lock);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *mask = 0;
    overlapped->Internal = 0x103; /* STATUS_PENDING */
    e->mask = mask;
    e->overlapped = overlapped;
    LeaveCriticalSection(&lock);
    SetEvent(wake);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

static BOOL WINAPI hookedCancelIo(HANDLE file)
{
    EnterCriticalSection(&lock);
    struct port_entry *e = entry_of(file);
    if (e) {
        e->mask = NULL;
        e->overlapped = NULL;
        /* The handle is about to be closed, and its value may come back for another file. */
        e->file = NULL;
    }
    LeaveCriticalSection(&lock);
    return realCancelIo(file);
}

/* Replaces, in the import address table of module, every entry that holds real by hook.
 * Returns how many it replaced. */
static int patch_imports(HMODULE module, void *real, void *hook)
{
    BYTE *base = (BYTE *)module;
    IMAGE_DOS_HEADER *dos = (IMAGE_DOS_HEADER *)base;
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return 0;
    int patched = 0;
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; ++d) {
        for (IMAGE_THUNK_DATA *t = (IMAGE_THUNK_DATA *)(base + d->FirstThunk); t->u1.Function; ++t) {
            if ((void *)t->u1.Function != real)
                continue;
            DWORD old;
            if (!VirtualProtect(&t->u1.Function, sizeof t->u1.Function, PAGE_READWRITE, &old))
                continue;
            t->u1.Function = (ULONG_PTR)hook;
            VirtualProtect(&t->u1.Function, sizeof t->u1.Function, old, &old);
            ++patched;
        }
    }
    return patched;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *reserved)
{
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    HMODULE serialPort = GetModuleHandleW(L"Qt6SerialPort.dll");
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (!serialPort || !kernel32)
        return FALSE;
    realCreateIoCompletionPort = (CreateIoCompletionPortFn)(void *)GetProcAddress(kernel32, "CreateIoCompletionPort");
    realWaitCommEvent = (WaitCommEventFn)(void *)GetProcAddress(kernel32, "WaitCommEvent");
    realCancelIo = (CancelIoFn)(void *)GetProcAddress(kernel32, "CancelIo");
    if (!realCreateIoCompletionPort || !realWaitCommEvent || !realCancelIo)
        return FALSE;
    InitializeCriticalSection(&lock);
    wake = CreateEventW(NULL, FALSE, FALSE, NULL);
    poller = CreateThread(NULL, 0, poll_waits, NULL, 0, NULL);
    if (!wake || !poller)
        return FALSE;
    /* Without all three, the hook would stand in for nothing: the load fails, and so the start. */
    return patch_imports(serialPort, (void *)realCreateIoCompletionPort, (void *)hookedCreateIoCompletionPort) > 0 &&
           patch_imports(serialPort, (void *)realWaitCommEvent, (void *)hookedWaitCommEvent) > 0 &&
           patch_imports(serialPort, (void *)realCancelIo, (void *)hookedCancelIo) > 0;
}
