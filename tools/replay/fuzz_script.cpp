// libFuzzer target of the replay script reader: any input runs to the end or is refused cleanly.
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "script.h"

// Pictures that `frame FILE` writes land in a private folder, emptied after every input.
static void empty_folder() {
  DIR *d = opendir(".");
  while (dirent *e = d ? readdir(d) : nullptr)
    if (e->d_type == DT_REG)
      unlink(e->d_name);
  if (d)
    closedir(d);
}

static bool enter_new_folder() {
  char folder[] = "/tmp/blockwell-fuzz-XXXXXX";
  return mkdtemp(folder) && chdir(folder) == 0;
}

// The folder is BLOCKWELL_FUZZ_DIR, or else a new one under /tmp.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *chosen = getenv("BLOCKWELL_FUZZ_DIR");
  if (chosen ? chdir(chosen) != 0 : !enter_new_folder())
    abort();
  return 0;
}

// A refusal is one line naming its line number; success writes no error at all.
static bool clean_outcome(int status, const std::string &err) {
  if (status == 0)
    return err.empty();
  return status == 2 && err.rfind("blockwell-replay: line ", 0) == 0 && err.find('\n') == err.size() - 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string script(reinterpret_cast<const char *>(data), size);
  if (script.find('/') != std::string::npos)
    return -1;
  std::istringstream in(script);
  std::ostringstream out, err;
  int status = run_script(in, out, err);
  if (!clean_outcome(status, err.str()))
    abort();
  if (script.find("frame") != std::string::npos)
    empty_folder();
  return 0;
}
