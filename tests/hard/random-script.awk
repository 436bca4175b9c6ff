# Writes a random replay script of about `ticks` ticks, with frames, that keeps one game going:
# the well is emptied every 128 ticks so that no new piece is ever blocked.
# Usage: awk -v seed=S -v ticks=N -f random-script.awk
function keys(  k) {
  k = ""
  if (rand() < 0.3) k = k "L"
  if (rand() < 0.3) k = k "R"
  if (rand() < 0.3) k = k "U"
  if (rand() < 0.2) k = k "D"
  return k == "" ? "-" : k
}
BEGIN {
  srand(seed)
  print "clock " int(rand() * 1000000)
  for (done = 0; done < ticks; ) {
    n = 1 + int(rand() * 12)
    print "run " keys() " " n
    done += n
    if (rand() < 0.1) print "clock " int(rand() * 1000000)
    if (rand() < 0.12) print "frame"
    if (int(done / 128) != int((done - n) / 128))
      for (y = 1; y <= 20; y++) for (x = 1; x <= 10; x++) print "cell " x " " y " 0"
  }
  print "frame"
  print "dump"
}
