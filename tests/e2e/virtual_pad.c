/* Test-only preload: stand-in game controllers, attached to the game's own SDL through its virtual
   joystick API. The test appends commands to the file BLOCKWELL_TEST_PAD names, read as they come:
     plug P | plug-joystick P | unplug P | press P BUTTON | release P BUTTON | stick P X Y | stall |
     fail-open
   P is a pad's number, 0 to 3; BUTTON one of a b x y back start up down left right; X and Y the left
   stick's position, -32768 to 32767, Y growing downwards as in SDL. plug-joystick attaches a joystick
   that is no game controller, as a flight stick; stall holds SDL's joystick lock, as a slow device scan
   does, while the file named as the command file and .stalled, which it makes, is there (five minutes
   at most, longer than any wait of the tests); fail-open makes the game's next open of a game
   controller fail, as a pad's may while it wakes up. While the game's SDL_Init runs, the file named as
   the command file and .starting is there; the libraries' destructors, run meanwhile, end the game with
   status 4, as the game's pad thread may then go on into what they tear down.
   Everything past SDL's joystick drivers stays real: its game controller mapping, the game's reads
   and its rules. */
/* SDL's own flags may define it already, as sdl2-compat's do. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define PADS 4
#define FOLLOW_PERIOD_US 10000
#define STALL_LIMIT_US 300000000
#define MARK_SIZE 4096

static SDL_Joystick *pads[PADS];
static atomic_int opens_to_fail;
static atomic_int starting;

/* button name   SDL's button, which is also the virtual pad's button number */
static const struct {
  const char *name;
  SDL_GameControllerButton button;
} BUTTONS[] = {
    {"a", SDL_CONTROLLER_BUTTON_A},       {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},       {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK}, {"start", SDL_CONTROLLER_BUTTON_START},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP}, {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT}, {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

/* A line the stand-in cannot follow ends the game: a test must not pass on a command ignored. */
static void refuse(const char *line) {
  fprintf(stderr, "virtual_pad: cannot follow: %s", line);
  _exit(3);
}

/* The button named name; refuses an unknown one. */
static int button_of(const char *name, const char *line) {
  for (size_t i = 0; i < sizeof BUTTONS / sizeof BUTTONS[0]; i++)
    if (strcmp(BUTTONS[i].name, name) == 0)
      return BUTTONS[i].button;
  refuse(line);
  return 0;
}

/* A new virtual device of this type with a game controller's buttons and axes, opened to drive it, as
   pad p. */
static void plug(int p, SDL_JoystickType type, const char *line) {
  SDL_VirtualJoystickDesc desc;
  memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = (Uint16)type;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? "blockwell test pad" : "blockwell test stick";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (pads[p] || index < 0 || !(pads[p] = SDL_JoystickOpen(index)))
    refuse(line);
}

/* Pad p closed and detached, as a pad pulled out. */
static void unplug(int p, const char *line) {
  if (!pads[p])
    refuse(line);
  SDL_JoystickID id = SDL_JoystickInstanceID(pads[p]);
  SDL_JoystickClose(pads[p]);
  pads[p] = NULL;
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (SDL_JoystickGetDeviceInstanceID(i) == id && SDL_JoystickDetachVirtual(i) == 0)
      return;
  refuse(line);
}

static const char *command_file;

/* Names in mark the file named as the command file and suffix; refuses one too long, saying what for. */
static void name_mark(char *mark, const char *suffix, const char *what) {
  if (snprintf(mark, MARK_SIZE, "%s%s", command_file, suffix) >= MARK_SIZE)
    refuse(what);
}

/* Makes the file mark, empty; refuses, saying what for, if it cannot. */
static void make_mark(const char *mark, const char *what) {
  FILE *f;
  if (!(f = fopen(mark, "w")) || fclose(f) != 0)
    refuse(what);
}

/* Holds SDL's joystick lock, as a slow device scan does, until the test removes the .stalled file that
   says so, or for five minutes at most. */
static void stall(const char *line) {
  char mark[MARK_SIZE];
  name_mark(mark, ".stalled", line);
  SDL_LockJoysticks();
  make_mark(mark, line);
  for (int waited = 0; access(mark, F_OK) == 0 && waited < STALL_LIMIT_US; waited += FOLLOW_PERIOD_US)
    usleep(FOLLOW_PERIOD_US);
  remove(mark);
  SDL_UnlockJoysticks();
}

/* The game loads SDL by its name, on its pad thread: it is given the process's own symbols, where the
   stand-in's open below comes before SDL's. */
void *dlopen(const char *file, int mode) {
  void *(*library_dlopen)(const char *, int) = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
  return library_dlopen(file && strcmp(file, "libSDL2-2.0.so.0") == 0 ? NULL : file, mode);
}

/* The game's open of a game controller, on its pad thread, the only one that takes from the count of
   opens to fail: SDL's, but for those that fail-open fails. */
SDL_GameController *SDL_GameControllerOpen(int index) {
  SDL_GameController *(*sdl_open)(int) = (SDL_GameController * (*)(int)) dlsym(RTLD_NEXT, "SDL_GameControllerOpen");
  if (atomic_load(&opens_to_fail) == 0)
    return sdl_open(index);
  atomic_fetch_sub(&opens_to_fail, 1);
  SDL_SetError("virtual_pad: the open failed, as told");
  return NULL;
}

/* The game's start of SDL, on its pad thread, marked while it runs. */
int SDL_Init(Uint32 flags) {
  int (*sdl_init)(Uint32) = (int (*)(Uint32))dlsym(RTLD_NEXT, "SDL_Init");
  const int marked = command_file && *command_file;
  char mark[MARK_SIZE];
  if (marked) {
    name_mark(mark, ".starting", "SDL_Init\n");
    make_mark(mark, "SDL_Init\n");
  }
  atomic_store(&starting, 1);
  int started = sdl_init(flags);
  atomic_store(&starting, 0);
  if (marked)
    remove(mark);
  return started;
}

/* Run among the libraries' destructors: exit() under the game's start of SDL is refused. */
__attribute__((destructor)) static void refuse_exit_under_start(void) {
  if (atomic_load(&starting)) {
    fputs("virtual_pad: the libraries' destructors ran under the game's SDL_Init\n", stderr);
    _exit(4);
  }
}

/* Carries out one command line. */
static void follow(const char *line) {
  char verb[16], name[16];
  int p, x, y;
  if (strcmp(line, "stall\n") == 0)
    stall(line);
  else if (strcmp(line, "fail-open\n") == 0)
    atomic_fetch_add(&opens_to_fail, 1);
  else if (sscanf(line, "%15s %d", verb, &p) != 2 || p < 0 || p >= PADS)
    refuse(line);
  else if (strcmp(verb, "plug") == 0)
    plug(p, SDL_JOYSTICK_TYPE_GAMECONTROLLER, line);
  else if (strcmp(verb, "plug-joystick") == 0)
    plug(p, SDL_JOYSTICK_TYPE_FLIGHT_STICK, line);
  else if (strcmp(verb, "unplug") == 0)
    unplug(p, line);
  else if (!pads[p])
    refuse(line);
  else if (sscanf(line, "%*s %*d %15s", name) == 1 && strcmp(verb, "press") == 0)
    SDL_JoystickSetVirtualButton(pads[p], button_of(name, line), SDL_PRESSED);
  else if (sscanf(line, "%*s %*d %15s", name) == 1 && strcmp(verb, "release") == 0)
    SDL_JoystickSetVirtualButton(pads[p], button_of(name, line), SDL_RELEASED);
  else if (sscanf(line, "%*s %*d %d %d", &x, &y) == 2 && strcmp(verb, "stick") == 0) {
    SDL_JoystickSetVirtualAxis(pads[p], SDL_CONTROLLER_AXIS_LEFTX, (Sint16)x);
    SDL_JoystickSetVirtualAxis(pads[p], SDL_CONTROLLER_AXIS_LEFTY, (Sint16)y);
  } else
    refuse(line);
}

/* Waits for the game to start SDL's game controllers, then follows the command file for ever; the
   game's end ends it. Whole lines only: a line still being written is read again when complete. */
static void *follow_file(void *name) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, NULL);
  while (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
    usleep(FOLLOW_PERIOD_US);
  FILE *f;
  while (!(f = fopen(name, "r")))
    usleep(FOLLOW_PERIOD_US);
  char line[128];
  for (long at = 0;; usleep(FOLLOW_PERIOD_US)) {
    clearerr(f);
    fseek(f, at, SEEK_SET);
    while (fgets(line, sizeof line, f) && strchr(line, '\n')) {
      follow(line);
      at = ftell(f);
    }
  }
  return NULL;
}

/* Starts following, in a thread of its own, when the test names a command file. */
__attribute__((constructor)) static void start_virtual_pads(void) {
  static pthread_t follower;
  command_file = getenv("BLOCKWELL_TEST_PAD");
  if (command_file && *command_file)
    pthread_create(&follower, NULL, follow_file, (void *)command_file);
}
