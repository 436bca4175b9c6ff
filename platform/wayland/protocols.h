// The Wayland protocols that the game speaks, their calls made through the loaded libraries.
#pragma once

#include "loaded_calls.h"

#include <wayland-client-protocol.h>
#include <xdg-shell-client.h>
#include <viewporter-client.h>
#include <fractional-scale-v1-client.h>
#include <xdg-decoration-unstable-v1-client.h>
#include <xdg-output-unstable-v1-client.h>
