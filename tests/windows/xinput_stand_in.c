/* A stand-in for Windows' XInput DLL under Wine: four pads driven by the command lines that a test
   appends to the file named by BLOCKWELL_TEST_PAD (plug P, unplug P, press P BUTTON, release P BUTTON,
   stick P X Y, stall), read every 10 ms by a thread of its own. A pad plugged or unplugged is announced
   once, as the system announces a device's arrival: with WM_DEVICECHANGE, to the windows that asked for
   it with RegisterDeviceNotification. stall holds back the next answer, as a slow device scan does,
   while the file named as the command file and .stalled, which it makes, is there. A command that it
   cannot follow ends the game: a test must not pass on a command ignored. */
#include <windows.h>
#include <dbt.h>
#include <stdio.h>
#include <string.h>

#define PADS 4
#define NOT_CONNECTED ERROR_DEVICE_NOT_CONNECTED
#define POLL_MS 10
#define OPEN_WAIT_MS 60000
#define STALL_LIMIT_MS 300000
/* How long a window is given to take the news of a pad: one that reads no messages gets it never. */
#define ANNOUNCE_WAIT_MS 100
#define MAX_REGISTERED 8
#define REFUSED 3

/* XInput's structures, laid out as the caller reads them. */
typedef struct {
  WORD buttons;
  BYTE left_trigger, right_trigger;
  SHORT stick_x, stick_y, right_x, right_y;
} GAMEPAD;

typedef struct {
  DWORD packet;
  GAMEPAD gamepad;
} STATE;

typedef struct {
  BYTE type, sub_type;
  WORD flags;
  GAMEPAD gamepad;
  WORD left_motor, right_motor;
} CAPABILITIES;

typedef struct {
  BYTE type, level;
} BATTERY;

/* A stand-in pad. */
typedef struct {
  BOOL plugged;
  STATE state;
} PAD;

/* name, XInput's button bit */
static const struct {
  const char *name;
  WORD bit;
} BUTTONS[] = {
  {"up", 0x0001}, {"down", 0x0002}, {"left", 0x0004}, {"right", 0x0008}, {"start", 0x0010},
  {"back", 0x0020}, {"a", 0x1000}, {"b", 0x2000}, {"x", 0x4000}, {"y", 0x8000},
};

static PAD pads[PADS];
static CRITICAL_SECTION lock;
static char pending[256];
static size_t pending_length;
static HANDLE commands = INVALID_HANDLE_VALUE;
/* Set once the commands written before the DLL was loaded are applied: only later pads are news. */
static BOOL following;
/* The windows that asked to hear of devices; a stall asked for and not yet begun. */
static HWND registered[MAX_REGISTERED];
static LONG registered_count;
static LONG stall_asked;
static char stall_mark[MAX_PATH + 16];

/* Ends the game on a command that the stand-in cannot follow. */
static void refuse(const char *line) {
  fprintf(stderr, "xinput stand-in: cannot follow: %s\n", line);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), REFUSED);
}

/* The bit of the button named NAME, or 0. */
static WORD button_bit(const char *name) {
  for (size_t i = 0; i < sizeof BUTTONS / sizeof BUTTONS[0]; i++)
    if (strcmp(BUTTONS[i].name, name) == 0)
      return BUTTONS[i].bit;
  return 0;
}

/* Remembers a window that asked to hear of devices. */
static void remember(HANDLE recipient, DWORD flags) {
  const LONG i = InterlockedIncrement(&registered_count) - 1;
  if ((flags & DEVICE_NOTIFY_SERVICE_HANDLE) == 0 && i < MAX_REGISTERED)
    registered[i] = (HWND)recipient;
}

/* The game's RegisterDeviceNotification, either kind, seen on its way to the system's. */
static HDEVNOTIFY WINAPI register_notification_w(HANDLE recipient, LPVOID filter, DWORD flags) {
  remember(recipient, flags);
  return RegisterDeviceNotificationW(recipient, filter, flags);
}

static HDEVNOTIFY WINAPI register_notification_a(HANDLE recipient, LPVOID filter, DWORD flags) {
  remember(recipient, flags);
  return RegisterDeviceNotificationA(recipient, filter, flags);
}

/* The stand-in's own function for an import of the game's that it watches, or NULL. */
static ULONG_PTR watcher_of(const char *name) {
  if (strcmp(name, "RegisterDeviceNotificationW") == 0)
    return (ULONG_PTR)register_notification_w;
  if (strcmp(name, "RegisterDeviceNotificationA") == 0)
    return (ULONG_PTR)register_notification_a;
  return 0;
}

/* Points the game's imports of RegisterDeviceNotification at the stand-in's, through its table of
   imported addresses, which the loader has filled before any DLL that it loads later is started. */
static void watch_registrations(void) {
  BYTE *exe = (BYTE *)GetModuleHandleA(NULL);
  const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(exe + ((const IMAGE_DOS_HEADER *)exe)->e_lfanew);
  const IMAGE_DATA_DIRECTORY *imports = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (const IMAGE_IMPORT_DESCRIPTOR *d = (const void *)(exe + imports->VirtualAddress); d->Name; d++) {
    const IMAGE_THUNK_DATA *name = (const void *)(exe + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA *address = (void *)(exe + d->FirstThunk);
    for (; d->OriginalFirstThunk && name->u1.AddressOfData; name++, address++) {
      const ULONG_PTR watcher = IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)
                                    ? 0
                                    : watcher_of((const char *)((const IMAGE_IMPORT_BY_NAME *)(exe + name->u1.AddressOfData))->Name);
      DWORD before;
      if (watcher && VirtualProtect(&address->u1.Function, sizeof address->u1.Function, PAGE_READWRITE, &before)) {
        address->u1.Function = watcher;
        VirtualProtect(&address->u1.Function, sizeof address->u1.Function, before, &before);
      }
    }
  }
}

/* Tells the windows that asked, once, as the system would, that a device came or went. */
static void announce(BOOL arrived) {
  static DEV_BROADCAST_DEVICEINTERFACE_A header = {sizeof header, DBT_DEVTYP_DEVICEINTERFACE, 0, {0}, {0}};
  const WPARAM event = arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  const LONG count = registered_count < MAX_REGISTERED ? registered_count : MAX_REGISTERED;
  for (LONG i = 0; i < count; i++)
    if (registered[i])
      SendMessageTimeoutA(registered[i], WM_DEVICECHANGE, event, (LPARAM)&header, SMTO_ABORTIFHUNG, ANNOUNCE_WAIT_MS,
                          NULL);
}

/* Holds back the caller, if a stall was asked for, while the stall's file is there: five minutes at
   most, longer than any wait of the tests. */
static void stall_if_asked(void) {
  if (!InterlockedExchange(&stall_asked, 0))
    return;
  CloseHandle(CreateFileA(stall_mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  for (int waited = 0; GetFileAttributesA(stall_mark) != INVALID_FILE_ATTRIBUTES && waited < STALL_LIMIT_MS;
       waited += POLL_MS)
    Sleep(POLL_MS);
  DeleteFileA(stall_mark);
}

/* A new state of pad P: its packet number moves on, as the real one's does on every change. */
static void change(int p, WORD set, WORD cleared, const SHORT *stick) {
  GAMEPAD *g = &pads[p].state.gamepad;
  g->buttons = (WORD)((g->buttons | set) & ~cleared);
  if (stick) {
    g->stick_x = stick[0];
    g->stick_y = stick[1];
  }
  pads[p].state.packet++;
}

/* Plugs or unplugs pad P, with all its buttons released and its stick at rest. */
static void plug(int p, BOOL plugged) {
  EnterCriticalSection(&lock);
  const BOOL changed = pads[p].plugged != plugged;
  pads[p].plugged = plugged;
  memset(&pads[p].state.gamepad, 0, sizeof pads[p].state.gamepad);
  pads[p].state.packet++;
  LeaveCriticalSection(&lock);
  if (changed && following)
    announce(plugged);
}

/* Applies one command line; ends the game on one that it cannot follow. */
static void apply(const char *line) {
  char verb[16], name[16];
  int p, x, y;
  if (strcmp(line, "stall") == 0) {
    InterlockedExchange(&stall_asked, 1);
    return;
  }
  if (sscanf(line, "%15s %d", verb, &p) != 2 || p < 0 || p >= PADS)
    refuse(line);
  if (strcmp(verb, "plug") == 0 || strcmp(verb, "unplug") == 0) {
    plug(p, verb[0] == 'p');
    return;
  }
  EnterCriticalSection(&lock);
  if (sscanf(line, "press %*d %15s", name) == 1 && button_bit(name))
    change(p, button_bit(name), 0, NULL);
  else if (sscanf(line, "release %*d %15s", name) == 1 && button_bit(name))
    change(p, 0, button_bit(name), NULL);
  else if (sscanf(line, "stick %*d %d %d", &x, &y) == 2) {
    /* XInput's stick points up for positive Y, and SDL reads it back as ~Y. */
    const SHORT stick[2] = {(SHORT)x, (SHORT)~y};
    change(p, 0, 0, stick);
  } else
    refuse(line);
  LeaveCriticalSection(&lock);
}

/* Adds the bytes read to the pending line, applying each line once it is whole. */
static void take(const char *bytes, DWORD count) {
  for (DWORD i = 0; i < count; i++) {
    if (bytes[i] == '\n') {
      pending[pending_length] = '\0';
      apply(pending);
      pending_length = 0;
    } else if (pending_length < sizeof pending - 1)
      pending[pending_length++] = bytes[i];
  }
}

/* The command file opened for reading beside the test's writes, or INVALID_HANDLE_VALUE. */
static HANDLE open_commands(const char *path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                     0, NULL);
}

/* Applies the commands that the file holds now; false once it cannot be read. */
static BOOL read_commands(HANDLE file) {
  char bytes[512];
  DWORD count;
  do
    if (!ReadFile(file, bytes, sizeof bytes, &count, NULL))
      return FALSE;
    else
      take(bytes, count);
  while (count > 0);
  return TRUE;
}

/* Follows the command file as the test writes it, every 10 ms, waiting a minute for it if need be. */
static DWORD WINAPI follow_commands(LPVOID path) {
  for (int waited = 0; commands == INVALID_HANDLE_VALUE && waited < OPEN_WAIT_MS; waited += POLL_MS) {
    Sleep(POLL_MS);
    commands = open_commands(path);
  }
  if (commands == INVALID_HANDLE_VALUE)
    fprintf(stderr, "xinput stand-in: no command file %s within a minute\n", (const char *)path);
  while (commands != INVALID_HANDLE_VALUE && read_commands(commands))
    Sleep(POLL_MS);
  return 1;
}

/* Starts the commands when the DLL is loaded, if a command file is named: those already written at
   once, so that pads plugged in before the game starts are there when SDL first looks; then the rest
   on a thread of the stand-in's. The DLL stays loaded, as the thread runs until the process ends. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  static char path[MAX_PATH];
  HMODULE pinned;
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  InitializeCriticalSection(&lock);
  const DWORD length = GetEnvironmentVariableA("BLOCKWELL_TEST_PAD", path, sizeof path);
  if (length == 0 || length >= sizeof path)
    return TRUE;
  snprintf(stall_mark, sizeof stall_mark, "%s.stalled", path);
  watch_registrations();
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, (LPCSTR)instance,
                     &pinned);
  commands = open_commands(path);
  if (commands != INVALID_HANDLE_VALUE)
    read_commands(commands);
  following = TRUE;
  CloseHandle(CreateThread(NULL, 0, follow_commands, path, 0, NULL));
  return TRUE;
}

/* Pad P's state, as XInputGetState gives it; also ordinal 100, the state with the guide button. */
DWORD WINAPI XInputGetState(DWORD p, STATE *state) {
  stall_if_asked();
  if (p >= PADS)
    return ERROR_BAD_ARGUMENTS;
  EnterCriticalSection(&lock);
  const BOOL plugged = pads[p].plugged;
  if (plugged)
    *state = pads[p].state;
  LeaveCriticalSection(&lock);
  return plugged ? ERROR_SUCCESS : NOT_CONNECTED;
}

/* Rumble: accepted by a plugged pad and ignored. */
DWORD WINAPI XInputSetState(DWORD p, void *vibration) {
  (void)vibration;
  return p < PADS && pads[p].plugged ? ERROR_SUCCESS : NOT_CONNECTED;
}

/* A plugged pad is a wired gamepad with every button, both sticks and rumble. */
DWORD WINAPI XInputGetCapabilities(DWORD p, DWORD flags, CAPABILITIES *capabilities) {
  (void)flags;
  stall_if_asked();
  if (p >= PADS || !pads[p].plugged)
    return NOT_CONNECTED;
  memset(capabilities, 0, sizeof *capabilities);
  capabilities->type = 1;
  capabilities->sub_type = 1;
  capabilities->gamepad.buttons = 0xf3ff;
  return ERROR_SUCCESS;
}

/* Every plugged pad is wired. */
DWORD WINAPI XInputGetBatteryInformation(DWORD p, BYTE type, BATTERY *battery) {
  (void)type;
  if (p >= PADS || !pads[p].plugged)
    return NOT_CONNECTED;
  battery->type = 1;
  battery->level = 3;
  return ERROR_SUCCESS;
}
