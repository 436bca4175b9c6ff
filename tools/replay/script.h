// The replay script reader: drives the real rules on a real board from a text script.
#pragma once

#include <istream>
#include <ostream>

// Runs every line of a script; returns 0, or 2 after reporting the first bad line on err.
int run_script(std::istream &in, std::ostream &out, std::ostream &err);
