// The replay tool's commands, its dump and its refusals.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture.h"
#include "rules/board.h"
#include "script.h"

// Output, errors and exit status of one script.
struct replay_result {
  std::string out, err;
  int status;
};

static replay_result replay(const std::string &script) {
  std::istringstream in(script);
  std::ostringstream out, err;
  start_headless();
  int status = run_script(in, out, err);
  piece_clock = time;
  return {out.str(), err.str(), status};
}

static std::string empty_rows(int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += "..........\n";
  return s;
}

TEST(Replay, DumpShowsTheStateRowThePieceAndTheCells) {
  replay_result r = replay("# a comment\n\nclock 6\ncell 1 20 1\ncell 10 20 255\ndump\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "tick=0 x=5 y=1 kind=4 rotation=0 counter=0 game_over=0\n"
                   "....@.....\n....@@@...\n" +
                       empty_rows(17) + "#........#\n");
}

TEST(Replay, RunsTicksWithKeysAndStopsAtGameOver) {
  replay_result r = replay("clock 2\npiece 1 1 1 1\ncount 3\nrun LU\nrun - 40\ndump\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "tick=44 x=1 y=2 kind=1 rotation=2 counter=0 game_over=0");

  std::string fill;
  for (int y = 3; y <= 20; y++)
    fill += "cell 5 " + std::to_string(y) + " 1\n";
  r = replay("clock 2\n" + fill + "count 31\nrun D 1000\ndump\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "tick=32 x=5 y=1 kind=0 rotation=0 counter=21 game_over=1");
}

TEST(Replay, LaterClockLinesChooseLaterKinds) {
  replay_result r = replay("clock 0\npiece 1 19 0 0\ncount 31\nclock 3\nrun -\ndump\n");
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "tick=32 x=5 y=1 kind=1 rotation=0 counter=21 game_over=0");
}

TEST(Replay, RefusesBadLinesWithTheirNumber) {
  const struct { const char *line, *message; } cases[] = {
      {"jump", "unknown command: jump"},
      {"cell 1 2", "cell: missing word"},
      {"cell 1 2 3 4", "cell: extra word: 4"},
      {"cell 0 5 1", "X must be 1..10: 0"},
      {"cell 1 21 1", "Y must be 1..20: 21"},
      {"cell 1 5 256", "V must be 0..255: 256"},
      {"cell 1 x 1", "Y is not a whole number: x"},
      {"cell 1 +5 1", "Y is not a whole number: +5"},
      {"piece 9 1 1 0", "piece: a cell lies outside the well"},
      {"piece 1 18 1 1", "piece: a cell lies outside the well"},
      {"piece 1 1 7 0", "K must be 0..6: 7"},
      {"piece 1 1 0 4", "R must be 0..3: 4"},
      {"count 256", "N must be 0..255: 256"},
      {"run X", "run: not a key: X"},
      {"run LL", "run: key given twice: L"},
      {"run - 1000001", "N must be 0..1000000: 1000001"},
      {"run", "run: missing word"},
      {"clock 9223372036854775808", "T out of range: 9223372036854775808"},
      {"dump now", "dump: extra word: now"},
      {"frame a.png", "frame: the file must end in .bmp, .pcx or .tga: a.png"},
      {"frame /nonexistent/dir/a.bmp", "frame: cannot write /nonexistent/dir/a.bmp"},
  };
  for (auto c : cases) {
    replay_result r = replay(std::string("dump\n\n") + c.line + "\ndump\n");
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, std::string("blockwell-replay: line 3: ") + c.message + "\n") << c.line;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 21) << c.line;
  }
}

TEST(Replay, AcceptsTheExtremesOfEveryRange) {
  replay_result r = replay("clock -9223372036854775808\nclock 9223372036854775807\ncell 10 20 255\n"
                           "piece 10 17 1 1\npiece 7 20 1 0\ncount 255\nrun LRUD 0\nrun DULR\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Replay, FrameWritesThePictureAsABitmap) {
  std::string file = ::testing::TempDir() + "blockwell_frame_test.bmp";
  replay_result r = replay("frame " + file + "\ndump\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("counter=5"), std::string::npos);
  std::ifstream bmp(file, std::ios::binary);
  std::string head(2, '\0');
  bmp.read(head.data(), 2);
  EXPECT_EQ(head, "BM");
  bmp.seekg(0, std::ios::end);
  EXPECT_GT(static_cast<long>(bmp.tellg()), PICTURE_W * PICTURE_H);
  std::remove(file.c_str());
}
