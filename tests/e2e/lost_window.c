/* A stand-in for windows that go away while the game walks down the window tree under the pointer,
 * preloaded into the game. While the file named by BLOCKWELL_TEST_LOST_WINDOW holds "window", each
 * question that the walk asks of a window below the root is asked of a window just destroyed, which
 * the server answers with BadWindow, as it would if a client closed that window just then. While it
 * holds "atom", the walk's look for WM_STATE asks for an atom that no one made: BadAtom, an error
 * that no lost window explains. Without the file, every call is passed on as it came.
 * Runs on whichever thread of the game's calls Xlib, with the display locked by the caller. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* An atom beyond any that the server has made: atoms are numbered from 1 as they are made. */
#define UNMADE_ATOM ((Atom)0x1fffffff)

typedef Bool (*QueryPointer)(Display *, Window, Window *, Window *, int *, int *, int *, int *, unsigned int *);
typedef int (*GetWindowProperty)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                                 unsigned long *, unsigned char **);

/* True while the test's file holds `fault`. */
static int planted(const char *fault) {
  const char *path = getenv("BLOCKWELL_TEST_LOST_WINDOW");
  char held[16] = "";
  FILE *file = path ? fopen(path, "r") : NULL;
  if (!file)
    return 0;
  const int got = fscanf(file, "%15s", held) == 1;
  fclose(file);
  return got && strcmp(held, fault) == 0;
}

/* A window of the walk's, or in its place one just made and destroyed again where windows are lost. */
static Window asked_of(Display *display, Window window) {
  if (window == DefaultRootWindow(display) || !planted("window"))
    return window;
  const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, gone);
  return gone;
}

/* Xlib's XQueryPointer, asked of a lost window where windows are lost. */
Bool XQueryPointer(Display *display, Window window, Window *root, Window *child, int *root_x, int *root_y, int *x,
                   int *y, unsigned int *buttons) {
  const QueryPointer next = (QueryPointer)dlsym(RTLD_NEXT, "XQueryPointer");
  return next(display, asked_of(display, window), root, child, root_x, root_y, x, y, buttons);
}

/* Xlib's XGetWindowProperty, asked of a lost window where windows are lost, and for an atom never
 * made in place of WM_STATE where atoms are. */
int XGetWindowProperty(Display *display, Window window, Atom property, long offset, long length, Bool delete,
                       Atom type, Atom *actual_type, int *format, unsigned long *items, unsigned long *left,
                       unsigned char **data) {
  const GetWindowProperty next = (GetWindowProperty)dlsym(RTLD_NEXT, "XGetWindowProperty");
  const int wm_state = window != DefaultRootWindow(display) && property == XInternAtom(display, "WM_STATE", True);
  const Atom asked = wm_state && planted("atom") ? UNMADE_ATOM : property;
  return next(display, asked_of(display, window), asked, offset, length, delete, type, actual_type, format, items,
              left, data);
}
