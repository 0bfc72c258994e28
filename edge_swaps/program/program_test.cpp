// The program as a user runs it: its outputs' paths and formats, its
// readers, its refusals, directed and two-mode networks, many samples, a
// run that stops early, the disk and the memory a run takes, and a study.
#include "chain_test_support.hpp"
#include "graph_files.hpp"
#include "module_rows.hpp"
#include "process.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace edge_swaps;

// The macro GRAPH_MODULE_ROWS supplies the row types, so a representation added there is run by
// the tests that loop over these names and is expected in the refusal that lists them.
template <class... Rows>
std::vector<std::string> module_names() {
    return {Rows::module...};
}

// lstat looks at the path itself, so a symlink shows as a symlink. The result holds the file type
// as well as the permissions, hence the masks with 07777 below, and 0 stands for a path where
// nothing is, which the refusal test relies on.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The first run leaves the representation to the program, and its file is the reference. Each
// module, with and without prefetching, must then write the same bytes, so neither choice may
// change which swaps are drawn or the order in which edges are written.
TEST(SwapProgram, SameSeedSameFileOnEveryRepresentationWithOrWithoutPrefetching) {
    const scratch s("swaps_same_seed");
    const std::string first = s / "first.txt", again = s / "again.txt";
    // The text ends in "--output " so that each run adds its own file name directly, and further
    // options can follow the name.
    const std::string graph = "--nodes 200 --edges 1500 --swaps 20000 --seed 7 --output ";
    ASSERT_EQ(run_built("edge_swaps", graph + first).status, 0);
    const std::string expected = read_file(first);
    // One line an edge. Without this count the comparisons below could hold between files that are
    // equally short or empty.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1500);
    for (const std::string& module : module_names<GRAPH_MODULE_ROWS>()) {
        for (const char* fetch : {"", " --no-prefetch"}) {
            const program_result r = run_built("edge_swaps", graph + again + " --graph " + module + fetch);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(again), expected) << module << fetch;
        }
    }
    // The control for the loop above: with another seed the file has to differ, so the equalities
    // do not come from a graph that ignores the seed.
    ASSERT_EQ(run_built("edge_swaps", "--nodes 200 --edges 1500 --swaps 20000 --seed 8 --output " + again).status, 0);
    EXPECT_NE(read_file(again), expected);
    // A seed's graph edge for edge, where E is at most half the pairs (the
    // edges themselves are drawn): a file made with a seed stays the same.
    EXPECT_EQ(run_built("edge_swaps", "--nodes 6 --edges 7 --seed 7 --swaps 0 --output -").out,
              "4 1\n2 0\n3 4\n2 3\n1 2\n1 3\n4 0\n");
}

// Two runs with the same arguments and no seed must differ, and the seed that the first one prints
// must bring its graph back byte for byte when it is given. Together they show that the printed
// seed is the one the run used.
TEST(SwapProgram, DrawsASeedWhenNoneIsGivenAndPrintsIt) {
    // With --output - the edges take standard output and the report moves to standard error, so
    // the seed is looked for in a.err and not in a.out.
    const std::string args = "--nodes 300 --edges 900 --swaps 5000 --output -";
    const program_result a = run_built("edge_swaps", args), b = run_built("edge_swaps", args);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_NE(a.out, b.out);
    const std::size_t at = a.err.find("seed: ");
    ASSERT_NE(at, std::string::npos) << a.err;
    // The text "seed: " is 6 characters, so the number starts at + 6 and runs to the next blank or
    // line end; the length is that end less the start, hence the second - 6.
    const std::string seed = a.err.substr(at + 6, a.err.find_first_of(" \n", at + 6) - at - 6);
    const program_result again = run_built("edge_swaps", args + " --seed " + seed);
    EXPECT_EQ(again.out, a.out);
    // The JSON report, too, goes to standard error while the edges have standard output. A given
    // seed must be marked as given, so that a reader of the report can tell it from a drawn one.
    EXPECT_THAT(run_built("edge_swaps", args + " --json --seed 5").err,
                testing::HasSubstr("\"seed\": 5, \"seed_given\": true"));
}

// With many samples the default's memory budget is shared by the threads'
// copies: the 1.25 GB bit matrix that one run takes at N = 100000 is not the
// default for sixteen copies at once.
TEST(SwapProgram, DefaultRepresentationLeavesRoomForEveryThreadsCopy) {
    // The run is kept to a million trials because the test is about the choice of representation,
    // read from the "module" entry of the JSON report, and not about the graph.
    const std::string args = "--nodes 100000 --edges 1000000 --swaps 1e6 --seed 1 --json";
    const program_result one = run_built("edge_swaps", args);
    ASSERT_EQ(one.status, 0) << one.err;
    // The comparison needs a machine where one copy does fit. If a single run does not choose the
    // bit matrix, sixteen would not either, and the last check would pass without showing
    // anything.
    if (one.out.find("\"module\": \"graph_bitmatrix\"") == std::string::npos) {
        GTEST_SKIP() << "this machine's budget does not hold the bit matrix at N = 100000 even once";
    }
    const program_result many = run_built("edge_swaps", args + " --samples 16 --threads 16");
    ASSERT_EQ(many.status, 0) << many.err;
    // Sixteen bit matrices at this size would take 16 * 1.25 = 20 GB. The test asks that another
    // module was chosen and leaves open which one, since that depends on the machine.
    EXPECT_THAT(many.out, testing::Not(testing::HasSubstr("\"module\": \"graph_bitmatrix\"")));
}

// The report's last two lines are checked as text, then the same figure is taken from the JSON
// line and held against the kernel's own setting, as how much memory comes in 2 MB pages is the
// kernel's decision.
TEST(SwapProgram, SaysHowMuchMemoryTheKernelGaveIn2MBPages) {
    // 300000 edges: a table of 8 MB and an edge array of 2.4 MB, both asked
    // for in 2 MB pages.
    const std::string args = "--graph graph_linear_hash --nodes 2000 --edges 300000 --swaps 1000 --seed 3";
    const program_result text = run_built("edge_swaps", args), json = run_built("edge_swaps", args + " --json");
    ASSERT_EQ(text.status, 0) << text.err;
    // MatchesRegex must match the whole text, so these two lines also have to be the end of the
    // report. The optional minus sign lets through the -1 that stands for a figure the kernel does
    // not report.
    EXPECT_THAT(text.out, testing::MatchesRegex(
                              "(.|\n)*\ntrials per second: [0-9]+\nhuge pages: -?[0-9]+ KiB after the trials "
                              "\\(AnonHugePages; -1: not reported\\)\n"));
    const std::size_t at = json.out.find("\"anon_huge_pages_kib\": ");
    ASSERT_NE(at, std::string::npos) << json.out;
    // The key with its quotes, colon and blank is 23 characters long, so the number starts there;
    // stol stops at the first character after it.
    const long kib = std::stol(json.out.substr(at + 23));
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    // The kernel writes its choices in one line with the one in force in brackets. With [never],
    // or where the file cannot be read, the program may report 0 or -1 but no pages.
    if (modes.empty() || modes.find("[never]") != std::string::npos) {
        EXPECT_LE(kib, 0);
    } else {
        // 4096 KiB is half of the table's 8 MB. The check thus leaves room for a kernel that backs
        // only part of the memory with large pages, and still fails if the request had no effect.
        EXPECT_GE(kib, 4096) << "the table's 8 MB are not in 2 MB pages";
    }
}

// Each kind of output path, as a small fixture in a scratch folder: what
// the program is given, how it is run, and what must hold afterwards.
TEST(SwapProgram, WritesEachKindOfOutputPathAsTheSystemsToolsDo) {
    const std::string graph = "--nodes 30 --edges 60 --seed 3 --swaps 100";
    const scratch ref("swaps_out_reference");
    ASSERT_EQ(run_built("edge_swaps", graph + " --output " + (ref / "edges.txt")).status, 0);
    // The reference for the table below: the seed and the graph are the same in each case, so a
    // case that succeeds with these options must end with exactly these bytes, whatever kind of
    // path they went through.
    const std::string edges = read_file(ref / "edges.txt");
    // The umask can be read only by setting it, so it is set to 0 and put back at once. The new
    // path's case needs it: with a mask of 022 a new file must have mode 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    // Two cases depend on the user: making a device node needs root, and the case of a file the
    // run may not write is set up differently for root, whom permission bits do not stop.
    const bool root = geteuid() == 0;
    using names = std::vector<std::string>;
    // setup's text is pasted into a shell command without quotes, so besides a path it can carry
    // more options or a redirection, such as "fifo 2>DIR/err". DIR in any of the texts becomes the
    // case's scratch folder.
    struct output_case {
        std::string kind;
        std::function<std::string(const scratch&)> setup;  // the --output argument
        std::string before, after;                          // shell around the program's command
        int status;
        std::function<void(const scratch&, const program_result&)> check;
    };
    // Whether the program's last line on standard error is the one expected.
    auto says = [](const program_result& r, const std::string& line) {
        // The line is compared as the end of standard error, so notes may come before it. A
        // sanitizer's own warnings are taken out first, since they could follow the program's last
        // line.
        EXPECT_THAT(without_sanitizer_warnings(r.err), testing::EndsWith("edge_swaps: " + line + "\n"));
    };
    // The table is a vector that can grow, because stopped_run adds its signal cases to it further
    // down; each case then goes through the same loop.
    std::vector<output_case> cases = {
        {"regular file", [](const scratch& s) { write_file(s / "out.txt", "old\n"); chmod((s / "out.txt").c_str(), 0644); return s / "out.txt"; },
         "", "", 0, [&](const scratch& s, const program_result&) {
             // The old file's mode is kept although its text is new, and the folder holds a single
             // name, so whatever the program wrote aside on the way is gone.
             EXPECT_EQ(read_file(s / "out.txt"), edges);
             EXPECT_EQ(mode_of(s / "out.txt") & 07777, 0644u);
             EXPECT_EQ(s.names(), names{"out.txt"});
         }},
        {"new path", [](const scratch& s) { return s / "new.txt"; }, "", "", 0, [&](const scratch& s, const program_result&) {
             // With no older file to take a mode from, the new one gets what a shell's redirection
             // would give it, 0666 less the umask.
             EXPECT_EQ(read_file(s / "new.txt"), edges);
             EXPECT_EQ(mode_of(s / "new.txt") & 07777, 0666u & ~mask);
         }},
        {"mode 0600 kept", [](const scratch& s) { write_file(s / "private.txt", "old\n"); chmod((s / "private.txt").c_str(), 0600); return s / "private.txt"; },
         "", "", 0, [&](const scratch& s, const program_result&) {
             // Here the older mode is narrower than the umask would give. A file that its owner
             // had closed to others must not be opened to them by being written again.
             EXPECT_EQ(read_file(s / "private.txt"), edges);
             EXPECT_EQ(mode_of(s / "private.txt") & 07777, 0600u);
         }},
        {"symlink to a file", [](const scratch& s) { write_file(s / "target.txt", "old\n"); symlink("target.txt", (s / "link").c_str()); return s / "link"; },
         "", "", 0, [&](const scratch& s, const program_result&) {
             // The link must still be a link and its target hold the new text. A rename onto the
             // link's own name would leave a regular file there and the old text in target.txt.
             EXPECT_TRUE(S_ISLNK(mode_of(s / "link")));
             EXPECT_EQ(read_file(s / "target.txt"), edges);
             EXPECT_EQ(s.names(), (names{"link", "target.txt"}));
         }},
        {"dangling symlink", [](const scratch& s) { symlink("made.txt", (s / "link").c_str()); return s / "link"; },
         "", "", 0, [&](const scratch& s, const program_result&) {
             // The file is made where the link points, and the link stays as it was.
             EXPECT_TRUE(S_ISLNK(mode_of(s / "link")));
             EXPECT_EQ(read_file(s / "made.txt"), edges);
         }},
        {"FIFO with a reader", [](const scratch& s) { mkfifo((s / "fifo").c_str(), 0644); return s / "fifo"; },
         "cat DIR/fifo > DIR/got.txt & ", "; s=$?; wait; exit $s", 0, [&](const scratch& s, const program_result&) {
             // The shell text keeps the program's status in s before wait, which would replace it.
             // wait lets cat finish got.txt, so that the comparison does not read half a file.
             EXPECT_TRUE(S_ISFIFO(mode_of(s / "fifo")));
             EXPECT_EQ(read_file(s / "got.txt"), edges);
         }},
        {"character device", [&](const scratch& s) {
             // The null device's numbers, as a node of the scratch folder only.
             if (root) mknod((s / "null").c_str(), S_IFCHR | 0666, makedev(1, 3));
             return s / "null";
         },
         "", "", root ? 0 : 1, [&](const scratch& s, const program_result& r) {
             // The case is printed as skipped and its checks are passed over, as a user other than
             // root has no device node to write to.
             if (!root) {
                 std::printf("[  SKIPPED ] the character device case: mknod needs root\n");
                 return;
             }
             // The node must still be a character device after the run: writing aside and renaming
             // would have put a regular file in its place.
             EXPECT_TRUE(S_ISCHR(mode_of(s / "null"))) << r.err;
             EXPECT_EQ(s.names(), names{"null"});
         }},
        {"standard output", [](const scratch&) { return std::string("-"); }, "", "", 0, [&](const scratch&, const program_result& r) {
             // Standard output holds the edges and nothing else, so a pipe can read it as an edge
             // list, and the report is found on standard error.
             EXPECT_EQ(r.out, edges);
             EXPECT_THAT(r.err, testing::HasSubstr("\ntrials per second: "));
         }},
        {"directory", [](const scratch& s) { mkdir((s / "folder").c_str(), 0755); return s / "folder"; }, "", "", 1,
         [&](const scratch& s, const program_result& r) {
             // The whole of standard error is compared, so the refusal comes with no note before
             // it.
             EXPECT_EQ(r.err, "edge_swaps: cannot write " + (s / "folder") + ": Is a directory\n");
             EXPECT_EQ(s.names(), names{"folder"});
         }},
        {"missing folder", [](const scratch& s) { return s / "missing/out.txt"; }, "", "", 1, [&](const scratch& s, const program_result& r) {
             // The message says "beside" because the folder is what is not there, and the path is
             // named as the user gave it.
             EXPECT_EQ(r.err, "edge_swaps: cannot write beside " + (s / "missing/out.txt") + ": No such file or directory\n");
         }},
        {"a run that fails", [](const scratch& s) { write_file(s / "out.txt", "old\n"); return s / "out.txt --edges 1"; }, "", "", 1,
         [&](const scratch& s, const program_result&) {
             // The extra --edges 1 rides in with the output argument and makes the run end with
             // status 1. The older file must then keep its text, with no temporary file next to
             // it.
             EXPECT_EQ(read_file(s / "out.txt"), "old\n");
             EXPECT_EQ(s.names(), names{"out.txt"});
         }},
        {"FIFO without a reader", [](const scratch& s) { mkfifo((s / "fifo").c_str(), 0644); return s / "fifo 2>DIR/err"; },
         "", " & p=$!; for t in $(seq 1000); do grep -q waiting DIR/err && break; sleep 0.01; done; "
             "cat DIR/fifo > DIR/got.txt; wait $p", 0, [&](const scratch& s, const program_result&) {
             // The program runs in the background and its reader starts once the note shows in
             // err, with at most 1000 looks 0.01 s apart. The note therefore has to be written
             // before the program blocks on the FIFO, and wait $p passes on the program's status.
             EXPECT_THAT(read_file(s / "err"), testing::HasSubstr("output: " + (s / "fifo") + " is a FIFO with no reader: waiting for one\n"));
             EXPECT_EQ(read_file(s / "got.txt"), edges);
         }},
        {"empty name", [](const scratch&) { return std::string("''"); }, "cd DIR && ", "", 1, [&](const scratch& s, const program_result& r) {
             // The shell turns '' into an empty argument. The cd makes the scratch folder the
             // current one, so a file made from an empty name would land there and be seen by the
             // check on the names.
             says(r, "--output is an empty name: give a file, or - for standard output");
             EXPECT_EQ(s.names(), names{});
         }},
        {root ? "another user's file, as nobody" : "a read-only file", [&](const scratch& s) {
             // As root, the file is root's and the run nobody's, in a folder
             // open to all: the rename could replace it; a shell's
             // redirection would not.
             write_file(s / "theirs.txt", "old\n");
             // For root the file is 0644, which its owner may write and nobody may not; for
             // another user it is their own file with no write permission at all. Both must end in
             // the same message.
             chmod((s / "theirs.txt").c_str(), root ? 0644 : 0444);
             chmod(s.dir.c_str(), 0777);
             return s / "theirs.txt";
         },
         root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups env " : "", "", 1, [&](const scratch& s, const program_result& r) {
             says(r, "cannot write " + (s / "theirs.txt") + ": Permission denied");
             EXPECT_EQ(read_file(s / "theirs.txt"), "old\n");
             EXPECT_EQ(s.names(), names{"theirs.txt"});
         }},
        {"a file-size limit", [](const scratch& s) { write_file(s / "out.txt", "old\n"); return s / "out.txt --nodes 2000 --edges 20000"; },
         "ulimit -f 8; ", "", 1, [&](const scratch& s, const program_result& r) {
             // The 20000 edges need far more than 8 blocks of output. The kernel sends SIGXFSZ at
             // the limit, which by default ends the process, so a message and status 1 show that
             // the program got the failed write back as an error instead.
             says(r, "cannot write " + (s / "out.txt") + ": File too large");
             EXPECT_EQ(read_file(s / "out.txt"), "old\n");
             EXPECT_EQ(s.names(), names{"out.txt"});
         }},
    };
    // A signal that ends the run: three samples on one thread, the second's
    // output a FIFO nobody reads, so that the run waits there with sample 0
    // written; then sample 0 is the single run's graph, sample 2's older file
    // is as it was, no temporary file is left, and the run says so.  A
    // background job starts with INT and QUIT ignored: env gives them back.
    const std::string stopped = "the file of sample 2 is from before this run";
    // Adds one case to the table. 128 + sig is what the shell's wait gives for a child ended by
    // that signal, 128 + 15 = 143 for SIGTERM, so a caller's script sees the run as stopped and
    // not as failed.
    auto stopped_run = [&](const std::string& kind, const std::string& before, const std::string& kills, int sig,
                           const std::string& name) {
        // ulimit -c 0 keeps signals such as QUIT from leaving a core file. The kill is sent once
        // "waiting" is in err, that is, when sample 0 is finished and the run is held at the FIFO,
        // so the outcome does not depend on timing.
        cases.push_back({kind,
                         [](const scratch& s) {
                             // The older files make the two outcomes visible: sample 0's "old"
                             // must be gone and sample 2's must still be there.
                             write_file(s / "out_0.txt", "old\n");
                             mkfifo((s / "out_1.txt").c_str(), 0644);
                             write_file(s / "out_2.txt", "old\n");
                             return s / "out_{}.txt --samples 3 --threads 1 2>DIR/err";
                         },
                         "ulimit -c 0; " + before,
                         " & p=$!; for t in $(seq 1000); do grep -q waiting DIR/err && break; sleep 0.01; done; " + kills +
                             " wait $p",
                         128 + sig, [&, name](const scratch& s, const program_result&) {
                             // name is captured by copy because the parameter is gone by the time
                             // the check runs; the strings of the test's own body, such as edges
                             // and stopped, live on and are captured by reference.
                             EXPECT_THAT(read_file(s / "err"),
                                         testing::EndsWith("edge_swaps: stopped by SIG" + name + "; sample 0 of 3 was written to " +
                                                           (s / "out_{}.txt") + "; " + stopped + "\n"));
                             EXPECT_EQ(read_file(s / "out_0.txt"), edges);
                             EXPECT_EQ(read_file(s / "out_2.txt"), "old\n");
                             // The names are the three outputs, with out_1.txt still the FIFO, and
                             // err, so a temporary file left behind by the signal would show as a
                             // fifth.
                             EXPECT_EQ(s.names(), (names{"err", "out_0.txt", "out_1.txt", "out_2.txt"}));
                         }});
    };
    // HUP is sent first and must do nothing, because the run was started with it ignored; the last
    // line then has to name TERM, the signal that did end it.
    stopped_run("HUP ignored from the start, as nohup leaves it", "env --ignore-signal=HUP ",
                "kill -HUP $p; kill -TERM $p;", SIGTERM, "TERM");
    // These are signals whose default action ends a process. Each must lead to the same tidy end,
    // so one that the program did not handle would show as a left temporary file or a lacking last
    // line.
    for (const auto& [name, number] : {std::pair{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},
                                       {"ALRM", SIGALRM}, {"XCPU", SIGXCPU}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
                                       {"IO", SIGIO}, {"PWR", SIGPWR}, {"STKFLT", SIGSTKFLT}, {"SYS", SIGSYS},
                                       {"TRAP", SIGTRAP}, {"INT", SIGINT}, {"QUIT", SIGQUIT}}) {
        // Just these two need their default action restored, since the shell starts a background
        // command with them ignored; the others reach the program as they are.
        const bool background_ignored = number == SIGINT || number == SIGQUIT;
        stopped_run(std::string("SIG") + name, background_ignored ? "env --default-signal=INT,QUIT " : "",
                    "kill -" + std::to_string(number) + " $p;", number, name);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The case's position in the table makes a folder name of its own for each, so files of
        // one case cannot be taken for another's.
        const scratch s("swaps_out_" + std::to_string(&c - cases.data()));
        auto in_dir = [&](std::string text) {
            // Each DIR is replaced until none is left, so the scratch folder's own path must not
            // contain DIR, or the loop would not end.
            for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, s.dir);
            return text;
        };
        const std::string output = in_dir(c.setup(s));
        // The braces make the text one command for the runner, which redirects the last one.
        // before stands right ahead of program_env, so a wrapper such as env or setpriv placed
        // there starts the program itself.
        const program_result r = run_program("{ " + in_dir(c.before) + program_env + program_path("edge_swaps") + " " +
                                             graph + " --output " + output + in_dir(c.after) + "; }");
        EXPECT_EQ(r.status, c.status) << c.kind << "\n" << r.err;
        c.check(s, r);
    }
}

// Each format's text, byte for byte, from small inputs read as they are
// (--swaps 0): XML's and GML's escapes, GML's reals, a kept column in every
// format that holds it, the nodes' properties, an isolated node, a two-mode
// graph whose labels name a node on each side, a digraph's arcs, an edge
// list's quoted fields and the comment naming its columns where its first
// line would not read as an edge.  The readers' side of the same formats is
// networkx_check.py's table.
TEST(SwapProgram, WritesEachFormatByteForByte) {
    // Inputs are written to a scratch folder and each case runs on one of them; the expected texts
    // are whole files, so a change in order, spacing or escaping fails.
    const scratch s("swaps_formats");
    write_file(s / "in.graphml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
               "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
               "<key id=\"c\" for=\"node\" attr.name=\"color\" attr.type=\"string\"/>\n<graph edgedefault=\"undirected\">\n"
               "<node id=\"a&amp;b\"><data key=\"c\">red &lt;1&gt;</data></node><node id=\"caf&#233;\"/>\n"
               "<node id=\"x y\"><data key=\"c\">blue</data></node><node id=\"lone\"/>\n"
               "<edge source=\"a&amp;b\" target=\"caf&#233;\"><data key=\"w\">3</data></edge>\n"
               "<edge source=\"caf&#233;\" target=\"x y\"><data key=\"w\">1e3</data></edge>\n"
               "<edge source=\"x y\" target=\"a&amp;b\"><data key=\"w\">-0.5</data></edge>\n</graph>\n</graphml>\n");
    // The labels 1 and 2 each name a node on both sides. GraphML needs ids that differ, so that
    // output falls back to n0 to n3 with the labels kept as names, while Matrix Market can use
    // rows and columns as they are.
    write_file(s / "sides.txt", "1 1\n2 1\n2 2\n");
    write_file(s / "arcs.txt", "a b\nb c\nc a\n");
    // Labels that an edge list's reader could take for something else: Pajek's section word, the
    // two comment signs, and a leading blank that trimming would lose. The outputs must quote them
    // where they would be misread.
    write_file(s / "marks.csv", "\"*Vertices\",b\nb,\"#1\"\n\"#1\",\"%2\"\n\"%2\",\" pad\"\n");
    // The first line is made of the very words a header has. Read with --no-header it is an edge,
    // and the output needs a comment line above it, so that it is not taken for a header when read
    // again.
    write_file(s / "pair.txt", "source target\ntarget x\nx source\n");
    // Found by the fuzz target: lines ended in \r and in \n, labels opening
    // with a byte-order mark or a magic number, a known pair among the
    // values, words that are not a number in a column of reals or booleans,
    // GML's own keys and a name twice, a text that fills the last block.
    write_file(s / "ends.txt", "1 2\r2 3\r3 4\n4 5\n");
    // The mark opens a label and not the file, as a comment stands before it. In the output it
    // must again not be the first bytes, or a reader would drop it as the file's own mark.
    write_file(s / "marked.txt", "# a label's mark\n\xef\xbb\xbf" "a b\nb c\n");
    // BZh9 is how bzip2 data begins. Were this label the first thing in the output, a reader that
    // goes by content would take the file for a compressed one, so the comment line has to come
    // first.
    write_file(s / "magic.txt", "# a label's magic\nBZh9 x\nx y\n");
    // The words source and target stand among the kept values of the first row, so that row could
    // pass for a header even though its labels are 1 and 2.
    write_file(s / "pair_values.csv", "a,b,x,y\n1,2,source,target\n2,3,u,v\n");
    // Two values of a column declared double, neither of them a plain decimal. GML writes inf as
    // INF, and 1.5x, which is no number, has to be quoted as text.
    write_file(s / "words.graphml", "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
                                    "<key id=\"w\" for=\"edge\" attr.name=\"w\" attr.type=\"double\"/>\n<graph edgedefault=\"undirected\">\n"
                                    "<node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>\n<edge source=\"a\" target=\"b\"><data key=\"w\">inf</data></edge>\n"
                                    "<edge source=\"b\" target=\"c\"><data key=\"w\">1.5x</data></edge>\n</graph>\n</graphml>\n");
    // A boolean becomes 1 in GML; a word that is neither true nor false stays as quoted text, so
    // nothing is turned into a value that the input did not have.
    write_file(s / "flags.graphml", "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
                                    "<key id=\"f\" for=\"edge\" attr.name=\"flag\" attr.type=\"boolean\"/>\n<graph edgedefault=\"undirected\">\n"
                                    "<node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>\n<edge source=\"a\" target=\"b\"><data key=\"f\">true</data></edge>\n"
                                    "<edge source=\"b\" target=\"c\"><data key=\"f\">maybe</data></edge>\n</graph>\n</graphml>\n");
    // id is a key that GML uses itself, and the second w would repeat the first. Both columns are
    // left out with a note each, and the first w is written with 2 and 5.
    write_file(s / "keys.csv", "source,target,id,w,w\na,b,1,2,3\nb,c,4,5,6\n");
    // 16 bytes of comment, 4 of "b c", 2 of "a ", 65513 of x and a line break: 16 + 4 + 2 + 65513
    // + 1 = 65536.
    const std::string last_block = "# source target\nb c\na " + std::string(65513, 'x') + "\n";  // 65536 bytes
    // The input is the text without its first 16 bytes, the comment line, which the program must
    // add again for the output to come to the full 65536.
    write_file(s / "block.txt", last_block.substr(16));
    const std::string weighted = "--keep-columns --input " + (s / "in.graphml");
    const std::string sides = "--bipartite --input " + (s / "sides.txt"), arcs = "--directed --input " + (s / "arcs.txt");
    const std::string marks = "--input " + (s / "marks.csv"), pair = "--no-header --input " + (s / "pair.txt");
    // The label " pad" holds a blank, so the fields are separated by tabs in .txt too, which makes
    // the .txt and the .tsv output the same text.
    const std::string marks_by_tabs = "# source\ttarget\n*Vertices\tb\nb\t\"#1\"\n\"#1\"\t\"%2\"\n\"%2\"\t\" pad\"\n";
    const std::string graphml_head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
        "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n";
    // The notes are listed in the order in which they are printed, without their "output: ", and
    // an empty list asserts that nothing is said.
    const struct {
        std::string args, output, text;
        std::vector<std::string> notes;  // the lines on standard error after the input's
    } cases[] = {
        {weighted, "out.graphml", graphml_head +
             "  <key id=\"n0\" for=\"node\" attr.name=\"color\" attr.type=\"string\"/>\n"
             "  <key id=\"e0\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
             "  <graph id=\"G\" edgedefault=\"undirected\">\n"
             "    <node id=\"a&amp;b\"><data key=\"n0\">red &lt;1&gt;</data></node>\n"
             "    <node id=\"caf\xc3\xa9\"/>\n"
             "    <node id=\"x y\"><data key=\"n0\">blue</data></node>\n"
             "    <node id=\"lone\"/>\n"
             "    <edge source=\"a&amp;b\" target=\"caf\xc3\xa9\"><data key=\"e0\">3</data></edge>\n"
             "    <edge source=\"caf\xc3\xa9\" target=\"x y\"><data key=\"e0\">1e3</data></edge>\n"
             "    <edge source=\"x y\" target=\"a&amp;b\"><data key=\"e0\">-0.5</data></edge>\n"
             "  </graph>\n</graphml>\n", {}},
        {weighted, "out.gml",
         "graph [\n  directed 0\n"
         "  node [ id 0 label \"a&b\" color \"red <1>\" ]\n  node [ id 1 label \"caf&#233;\" ]\n"
         "  node [ id 2 label \"x y\" color \"blue\" ]\n  node [ id 3 label \"lone\" ]\n"
         "  edge [ source 0 target 1 weight 3.0 ]\n  edge [ source 1 target 2 weight 1.0e3 ]\n"
         "  edge [ source 2 target 0 weight -0.5 ]\n]\n", {}},
        {weighted, "out.net", "*Vertices 4\n1 \"a&b\"\n2 \"caf\xc3\xa9\"\n3 \"x y\"\n4 \"lone\"\n*Edges\n1 2 3\n2 3 1e3\n3 1 -0.5\n",
         {"the node properties \"color\" are not written in Pajek: .graphml and .gml keep them"}},
        {weighted, "out.mtx", "%%MatrixMarket matrix coordinate real symmetric\n% kind: undirected graph\n4 4 3\n2 1 3\n3 2 1e3\n3 1 -0.5\n",
         {"the node properties \"color\" are not written in Matrix Market: .graphml and .gml keep them",
          "Matrix Market has no labels: node k (numbered as above) is row and column k + 1 (.graphml, .gml and .net keep the labels)"}},
        {weighted, "out.txt", "a&b\tcaf\xc3\xa9\t3\ncaf\xc3\xa9\tx y\t1e3\nx y\ta&b\t-0.5\n",
         {"the node properties \"color\" are not written in an edge list: .graphml and .gml keep them",
          "1 nodes have no edge, so no line in an edge list: .graphml, .gml, .net and .mtx keep them"}},
        {weighted, "out.csv", "source,target,weight\na&b,caf\xc3\xa9,3\ncaf\xc3\xa9,x y,1e3\nx y,a&b,-0.5\n",
         {"the node properties \"color\" are not written in an edge list: .graphml and .gml keep them",
          "1 nodes have no edge, so no line in an edge list: .graphml, .gml, .net and .mtx keep them"}},
        {sides, "out.graphml", graphml_head +
             "  <key id=\"name\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n"
             "  <key id=\"bipartite\" for=\"node\" attr.name=\"bipartite\" attr.type=\"int\"/>\n"
             "  <graph id=\"G\" edgedefault=\"undirected\">\n"
             "    <node id=\"n0\"><data key=\"name\">1</data><data key=\"bipartite\">0</data></node>\n"
             "    <node id=\"n1\"><data key=\"name\">2</data><data key=\"bipartite\">0</data></node>\n"
             "    <node id=\"n2\"><data key=\"name\">1</data><data key=\"bipartite\">1</data></node>\n"
             "    <node id=\"n3\"><data key=\"name\">2</data><data key=\"bipartite\">1</data></node>\n"
             "    <edge source=\"n0\" target=\"n2\"/>\n    <edge source=\"n1\" target=\"n2\"/>\n"
             "    <edge source=\"n1\" target=\"n3\"/>\n  </graph>\n</graphml>\n",
         {"a label names a node on each side: the GraphML ids are n0 to n3 and the labels their nodes' \"name\""}},
        {sides, "out.mtx", "%%MatrixMarket matrix coordinate pattern general\n% kind: bipartite graph\n2 2 3\n1 1\n2 1\n2 2\n", {}},
        {arcs, "out.net", "*Vertices 3\n1 \"a\"\n2 \"b\"\n3 \"c\"\n*Arcs\n1 2\n2 3\n3 1\n", {}},
        {marks, "out.csv", "source,target\n*Vertices,b\nb,\"#1\"\n\"#1\",\"%2\"\n\"%2\",\" pad\"\n", {}},
        {marks, "out.txt", marks_by_tabs, {}},
        {marks, "out.tsv", marks_by_tabs, {}},
        {pair, "out.txt", "# source target\nsource target\ntarget x\nx source\n", {}},
        {"--input " + (s / "ends.txt"), "out.graphml", graphml_head +
             "  <graph id=\"G\" edgedefault=\"undirected\">\n    <node id=\"1\"/>\n    <node id=\"2\"/>\n    <node id=\"3\"/>\n"
             "    <node id=\"4\"/>\n    <node id=\"5\"/>\n    <edge source=\"1\" target=\"2\"/>\n    <edge source=\"2\" target=\"3\"/>\n"
             "    <edge source=\"3\" target=\"4\"/>\n    <edge source=\"4\" target=\"5\"/>\n  </graph>\n</graphml>\n", {}},
        {"--input " + (s / "marked.txt"), "out.txt", "# source target\n\xef\xbb\xbf" "a b\nb c\n", {}},
        {"--input " + (s / "magic.txt"), "out.txt", "# source target\nBZh9 x\nx y\n", {}},
        {"--keep-columns --input " + (s / "pair_values.csv"), "out.txt", "# source target\n1 2 source target\n2 3 u v\n", {}},
        {"--keep-columns --input " + (s / "words.graphml"), "out.gml",
         "graph [\n  directed 0\n  node [ id 0 label \"a\" ]\n  node [ id 1 label \"b\" ]\n  node [ id 2 label \"c\" ]\n"
         "  edge [ source 0 target 1 w INF ]\n  edge [ source 1 target 2 w \"1.5x\" ]\n]\n", {}},
        {"--keep-columns --input " + (s / "words.graphml"), "out.net", "*Vertices 3\n1 \"a\"\n2 \"b\"\n3 \"c\"\n*Edges\n1 2\n2 3\n",
         {"the kept columns \"w\" are not written in Pajek, which holds one number an edge: .graphml, .gml and edge lists keep them"}},
        {"--keep-columns --input " + (s / "flags.graphml"), "out.gml",
         "graph [\n  directed 0\n  node [ id 0 label \"a\" ]\n  node [ id 1 label \"b\" ]\n  node [ id 2 label \"c\" ]\n"
         "  edge [ source 0 target 1 flag 1 ]\n  edge [ source 1 target 2 flag \"maybe\" ]\n]\n", {}},
        {"--keep-columns --input " + (s / "keys.csv"), "out.gml",
         "graph [\n  directed 0\n  node [ id 0 label \"a\" ]\n  node [ id 1 label \"b\" ]\n  node [ id 2 label \"c\" ]\n"
         "  edge [ source 0 target 1 w 2 ]\n  edge [ source 1 target 2 w 5 ]\n]\n",
         {"the kept column \"id\" has no GML key of its own: not written (.graphml keeps it)",
          "the kept column \"w\" has no GML key of its own: not written (.graphml keeps it)"}},
        {"--no-header --input " + (s / "block.txt"), "out.txt.bz2", last_block, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + " --output " + c.output);
        // The seed is given although no swap is made, so that no run depends on a drawn one.
        const program_result r = run_built("edge_swaps", c.args + " --swaps 0 --seed 1 --output " + (s / c.output));
        ASSERT_EQ(r.status, 0) << r.err;
        // The compressed output goes through bzcat, which also checks that another program accepts
        // it; the others are read as they are.
        EXPECT_EQ(c.output.ends_with(".bz2") ? run_program("bzcat " + (s / c.output)).out : read_file(s / c.output), c.text);
        std::vector<std::string> notes;
        for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1) {
            // "output: " is 8 characters, so a line that starts with it is cut there. Lines about
            // the input and the report are passed over, as the table does not list them.
            if (r.err.compare(at, 8, "output: ") == 0) notes.push_back(r.err.substr(at + 8, end - at - 8));
        }
        // The lists have to be equal, so a note too many, a note too few and a changed order fail
        // alike.
        EXPECT_EQ(notes, c.notes);
        // The input's note promises the labels only to an output that holds them.
        const bool numbered = c.output.ends_with(".mtx");
        // Matrix Market's output holds numbers in place of labels, so the input's note must not
        // promise them there; for each of the other formats the promise must be made. Comparing
        // the two truth values checks both directions.
        EXPECT_EQ(r.err.find("the output keeps") == std::string::npos, numbered) << r.err;
    }
}

// A standard stream the user closed is not taken by a file the program
// opens: the notes meant for a closed standard error never reach an output,
// a closed standard output is a report that cannot be written, and a closed
// standard input is one that cannot be read.
TEST(SwapProgram, ClosedStandardStreamsAreNotTakenByItsFiles) {
    const scratch s("swaps_closed_streams");
    write_file(s / "labels.txt", "alice bob\nbob carol\ncarol alice\ncarol dave\n");
    const std::string input = "--input " + (s / "labels.txt") + " --seed 5 --swaps 100 ";
    // The reference run has its streams open. Sample 0 of two is also what a run for one graph
    // makes, so the same expected files serve the cases with one output and those with two.
    ASSERT_EQ(run_built("edge_swaps", input + "--samples 2 --output " + (s / "expected_{}.txt")).status, 0);
    using names = std::vector<std::string>;
    // Closing a stream frees its number, and the next file opened would get it: with 2>&- an
    // output could become descriptor 2 and collect the notes. The cases that end in status 1 must
    // leave no output either.
    const struct {
        std::string args, closed;
        int status;
        std::string err;  // the last line, after "edge_swaps: "; empty: nothing to see
        names left;       // the scratch folder's files afterwards, beside labels.txt and the expected ones
    } cases[] = {
        {input + "--output " + (s / "out_0.txt"), "2>&-", 0, "", {"out_0.txt"}},
        {input + "--samples 2 --output " + (s / "out_{}.txt"), "2>&-", 0, "", {"out_0.txt", "out_1.txt"}},
        {input + "--output " + (s / "out_0.txt"), ">&-", 1, "cannot write the report: Bad file descriptor", {}},
        {"--input - --seed 5 --output " + (s / "out_0.txt"), "<&-", 1, "cannot read standard input: it is closed", {}},
        {input + "--output " + (s / "out_0.txt"), "<&- >&- 2>&-", 1, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + " " + c.closed);
        // The cases share one folder, so the files of the case before are removed first;
        // labels.txt and the expected files do not start with out_ and stay.
        for (const std::string& name : s.names()) {
            if (name.rfind("out_", 0) == 0) std::remove((s / name).c_str());
        }
        const program_result r =
            run_program("{ " + program_env + program_path("edge_swaps") + " " + c.args + " " + c.closed + "; }");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.err.empty()) {
            // A line break is put in front of the text so that the message is matched as a whole
            // line even when it is the first and only one.
            EXPECT_THAT("\n" + r.err, testing::EndsWith("\nedge_swaps: " + c.err + "\n"));
        }
        names left;
        for (const std::string& name : s.names()) {
            if (name.rfind("out_", 0) == 0) left.push_back(name);
        }
        EXPECT_EQ(left, c.left);
        for (const std::string& name : left) {
            // substr(4) takes off "out_", so out_1.txt is held against expected_1.txt. Equal bytes
            // mean that no note of the run ended up in the file.
            EXPECT_EQ(read_file(s / name), read_file(s / ("expected_" + name.substr(4)))) << name;
        }
    }
}

// The edges of an edge list as label pairs, smaller first, split at sep
// (its # comment lines passed over).
std::multiset<std::pair<std::string, std::string>> label_pairs(const std::string& text, char sep) {
    // A multiset keeps an edge that is written twice, which a set would hide. Sorting the two ends
    // makes the result independent of the direction in which an undirected edge was written.
    std::multiset<std::pair<std::string, std::string>> pairs;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        // The text must end in a line break: without one find gives npos, end + 1 wraps to 0 and
        // the loop would start over.
        end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line[0] == '#') continue;
        // The line is cut at its first separator and the rest is the second label, so sep must be
        // a character that the first label does not hold.
        const std::size_t cut = line.find(sep);
        std::string a = line.substr(0, cut), b = line.substr(cut + 1);
        if (b < a) std::swap(a, b);
        pairs.insert({a, b});
    }
    return pairs;
}

// Each format as a small file: what it holds, the pairs read (with --swaps
// 0 the output is the graph read, in its labels) and the notes on what was
// dropped.
TEST(SwapProgram, ReadsEachFormatWithItsLabels) {
    // A triangle and one more edge: four edges on four nodes, few enough to write in each format
    // by hand. In the numbered files 1 to 4 stand for alice, bob, carol and dave.
    const std::string triangle_and_tail = "alice bob\nbob carol\ncarol alice\ncarol dave\n";
    const std::multiset<std::pair<std::string, std::string>> names = {
        {"alice", "bob"}, {"bob", "carol"}, {"alice", "carol"}, {"carol", "dave"}};
    const std::multiset<std::pair<std::string, std::string>> numbers = {{"1", "2"}, {"2", "3"}, {"1", "3"}, {"3", "4"}};
    const std::string graphml_head = "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
    // Two rows with numbers to follow: dropped.txt has 7 lines, less a loop, a repeated pair and a
    // pair given in both directions, which leaves the 4 edges. The files of two compressed members
    // hold the 4 edges twice, so "4 repeated pairs dropped" proves that the second member was
    // read.
    const struct {
        const char* file;
        std::string text;
        const char* compress;  // a shell command that compresses the file in place, or null
        std::multiset<std::pair<std::string, std::string>> pairs;
        std::vector<std::string> notes;
        // The output uses tabs where a label holds a blank, so those rows set a tab here; with a
        // blank as separator "Jean Valjean" would be cut in two.
        char separator = ' ';
        std::string options = "";  // how the file is read
    } cases[] = {
        {"names.txt", "# comment\n% comment\n\n" + triangle_and_tail, nullptr, names, {"4 node labels, numbered 0 to 3 in order of first appearance"}},
        {"networkx.txt", "alice bob {}\nbob carol {'weight': 2}\ncarol\talice\ncarol dave\n", nullptr, names,
         {"1 edges carry columns after the labels: weights dropped"}},
        {"header.csv", "Source,Target,Weight\nalice,bob,1\n\"bob\",carol,2\ncarol , alice,3\ncarol,dave,1\n", nullptr, names,
         {"line 1 read as a column header", "4 edges carry columns after the labels: weights dropped",
          "2 node labels had blanks around them, trimmed (the first on line 4: \"carol \")"}},
        {"numbers_after_header.txt", "from to\n1 2\n2 3\n3 1\n3 4\n", nullptr, numbers, {"line 1 read as a column header"}},
        {"blanks.tsv", "Jean Valjean\tMyriel\nMyriel\tNapoleon\nNapoleon\tJean Valjean\nNapoleon\tCosette\n", nullptr,
         {{"Jean Valjean", "Myriel"}, {"Myriel", "Napoleon"}, {"Jean Valjean", "Napoleon"}, {"Cosette", "Napoleon"}}, {}, '\t'},
        {"gaps.txt", "10 -5\n-5 7\n7 10\n7 100\n", nullptr, {{"-5", "10"}, {"-5", "7"}, {"10", "7"}, {"100", "7"}},
         {"4 node labels from -5 to 100, numbered 0 to 3 in increasing order"}},
        {"dropped.txt", "1 2\n2 1\n2 3\n2 3\n3 3\n3 1\n3 4\n", nullptr, numbers,
         {"1 loops dropped", "1 repeated pairs dropped",
          "1 pairs appear in both directions: read as one undirected edge each; the graph may be directed"}},
        {"names.txt.gz", triangle_and_tail, "gzip -c < F > F.z && mv F.z F", names, {}},
        {"names.txt.bz2", triangle_and_tail, "bzip2 -c < F > F.z && mv F.z F", names, {}},
        {"names.txt.xz", triangle_and_tail, "xz -c < F > F.z && mv F.z F", names, {}},
        {"two_gzip_members_without_a_name", triangle_and_tail, "gzip -c < F > F.z && cat F.z F.z > F", names, {"4 repeated pairs dropped"}},
        {"names.txt.bz2.twice", triangle_and_tail, "bzip2 -c < F > F.z && cat F.z F.z > F", names, {"4 repeated pairs dropped"}},
        {"symmetric.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n% comment\n4 4 4\n2 1\n3 2\n3 1\n4 3\n", nullptr, numbers,
         {"4 node labels from 1 to 4"}},
        {"general.mtx", "%%MatrixMarket matrix coordinate real general\n4 4 5\n1 2 0.5\n2 1 0.5\n2 3 1\n1 3 1\n3 4 2\n", nullptr, numbers,
         {"1 pairs appear in both directions", "5 edges carry real values: weights dropped"}},
        {"ids.graphml", graphml_head + "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
                        "<graph edgedefault=\"undirected\"><node id=\"alice\"/><node id=\"bob\"/><node id=\"carol\"/>"
                        "<node id=\"dave\"/><edge source=\"alice\" target=\"bob\"><data key=\"w\">2</data></edge>"
                        "<edge source=\"bob\" target=\"carol\"/><edge source=\"carol\" target=\"alice\"/>"
                        "<edge source=\"carol\" target=\"dave\"/></graph></graphml>\n", nullptr, names,
         {"1 edges carry weight: weights dropped"}},
        {"directed.graphml", graphml_head + "<graph edgedefault=\"directed\"><node id=\"1\"/><node id=\"2\"/><node id=\"3\"/>"
                             "<node id=\"4\"/><edge source=\"1\" target=\"2\"/><edge source=\"2\" target=\"3\"/>"
                             "<edge source=\"3\" target=\"1\"/><edge source=\"3\" target=\"4\"/></graph></graphml>\n", nullptr, numbers,
         {"the file says the graph is directed: each arc read as an edge, as --undirected asks"}, ' ', "--undirected"},
        {"labels.gml", "graph [\n  node [ id 0 label \"alice\" ]\n  node [ id 4 label \"A&amp;M &#233;\" ]\n  node [ id 1 label \"bob\" ]\n  node [ id 2 label \"carol\" ]\n"
                       "  node [ id 3 label \"dave\" ]\n  edge [ source 0 target 1 ]\n  edge [ source 1 target 2 ]\n"
                       "  edge [ source 2 target 0 ]\n  edge [ source 2 target 3 ]\n  edge [ source 4 target 3 ]\n]\n", nullptr,
         {{"alice", "bob"}, {"bob", "carol"}, {"alice", "carol"}, {"carol", "dave"}, {"A&M \u00e9", "dave"}}, {}, '\t'},
        {"directed.gml", "graph [\n  directed 1\n  node [ id 1 ]\n  node [ id 2 ]\n  node [ id 3 ]\n  node [ id 4 ]\n"
                         "  edge [ source 1 target 2 ]\n  edge [ source 2 target 3 ]\n  edge [ source 3 target 1 ]\n"
                         "  edge [ source 3 target 4 ]\n  edge [ source 4 target 3 ]\n]\n", nullptr, numbers,
         {"the file says the graph is directed: each arc read as an edge, as --undirected asks", "1 pairs appear in both directions"},
         ' ', "--undirected"},
        {"arcs.net", "*Vertices 4\n1 \"alice\"\n2 \"bob\"\n3 \"carol\"\n4 \"dave\"\n*Arcs\n1 2\n2 3\n3 1\n3 4\n", nullptr, names,
         {"the file says the graph is directed: each arc read as an edge, as --undirected asks"}, ' ', "--undirected"},
        // The options that say how a file is read.
        {"davis.csv", "woman,event\nalice,bob\nbob,carol\ncarol,alice\ncarol,dave\n", nullptr, names, {"line 1 read as a column header"},
         ' ', "--header"},
        {"numbers.txt", "from to\nfrom 2\n2 to\nto from\n", nullptr, {{"from", "to"}, {"2", "from"}, {"2", "to"}},
         {"1 pairs appear in both directions"}, ' ', "--no-header"},
        {"index.csv", "id,a,b,weight\n7,alice,bob,1\n8,bob,carol,1\n9,carol,alice,2\n10,carol,dave,1\n", nullptr, names,
         {"4 edges carry columns after the labels: weights dropped"}, ' ', "--columns a,b"},
        {"pipes.txt", "alice|bob\nbob|carol\ncarol|alice\ncarol|dave\n", nullptr, names, {}, ' ', "--delimiter '|'"},
        {"who.graphml", graphml_head + "<key id=\"w\" for=\"node\" attr.name=\"who\" attr.type=\"string\"/><graph edgedefault=\"undirected\">"
                        "<node id=\"1\"><data key=\"w\">alice</data></node><node id=\"2\"><data key=\"w\">bob</data></node>"
                        "<node id=\"3\"><data key=\"w\">carol</data></node><node id=\"4\"><data key=\"w\">dave</data></node>"
                        "<edge source=\"1\" target=\"2\"/><edge source=\"2\" target=\"3\"/><edge source=\"3\" target=\"1\"/>"
                        "<edge source=\"3\" target=\"4\"/></graph></graphml>\n", nullptr, names,
         {"node names from the property 'who'"}, ' ', "--names who"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const scratch s("swaps_format");
        const std::string path = s / c.file;
        write_file(path, c.text);
        if (c.compress) {
            std::string command = c.compress;
            // F in the command stands for the file. The replacement runs until no F is left, so
            // the path must not hold a capital F itself, which the names in the table respect.
            for (std::size_t at; (at = command.find('F')) != std::string::npos;) command.replace(at, 1, path);
            ASSERT_EQ(run_program("{ " + command + "; }").status, 0);  // the runner redirects the last command
        }
        // The row's options come last on the command line, after the ones that are the same for
        // each file.
        const program_result r = run_built("edge_swaps", "--input " + path + " --swaps 0 --seed 1 --output - " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(label_pairs(r.out, c.separator), c.pairs);
        // Notes are looked for one by one as parts of standard error, so a row lists those that
        // matter to it and the program may print others. "input: " in front ties the match to a
        // note's beginning.
        for (const std::string& note : c.notes) EXPECT_THAT(r.err, testing::HasSubstr("input: " + note)) << r.err;
    }
    // Standard input, compressed, as from a pipe.
    const scratch s("swaps_stdin");
    // The same four edges once more, this time with no file name from which a compression could be
    // told: the program has to know gzip by its first bytes and without seeking back in the pipe.
    write_file(s / "names.txt", triangle_and_tail);
    const program_result r = run_program("gzip -c < " + (s / "names.txt") + " | " + program_env + program_path("edge_swaps") +
                                         " --input - --swaps 0 --seed 1 --output -");
    // Each edge once, by name: nothing was lost between the bytes looked at to find the format and
    // the rest of the stream.
    EXPECT_EQ(label_pairs(r.out, ' '), names) << r.err;
}

// Each row must end with status 1, nothing on standard output, a single line of refusal after any
// notes on the input, and no file whose name starts with "out." in the folder.
TEST(SwapProgram, RefusesBadInputWithOneLineAndLeavesNoOutput) {
    const scratch s("swaps_refused");
    const std::string out = s / "out.txt";
    std::string names;
    // The names are joined as the program's own list is, since the refusal of an unknown
    // representation is compared in full.
    for (const std::string& module : module_names<GRAPH_MODULE_ROWS>()) names += (names.empty() ? "" : ", ") + module;
    mkdir((s / "folder").c_str(), 0700);
    // Writes a file and returns its path, so a row can make its input where it names it. Later
    // rows use files of earlier ones again, such as one.txt and degrees.txt, so those names must
    // keep their text.
    auto file = [&](const std::string& name, const std::string& text) {
        write_file(s / name, text);
        return s / name;
    };
    // One byte over the limit, the shortest line that has to be refused. The same file serves the
    // reader of graphs and the reader of degrees.
    const std::string long_line(max_line_bytes + 1, 'x');
    const std::string gz = file("cut.gz", "alice bob\n");
    // A whole gzip member has a header of 10 bytes and a trailer of 8 at least, so 12 bytes are
    // certain to end inside it. The result goes to another name first, because the shell would
    // empty the input before gzip read it.
    run_program("gzip -c " + gz + " | head -c 12 > " + gz + ".cut && mv " + gz + ".cut " + gz);
    const std::string gz_then_x = file("after.gz", "0 1\n1 2\n2\n");
    run_program("{ gzip -nc < " + gz_then_x + "; printf x; } > " + gz_then_x + ".x && mv " + gz_then_x + ".x " + gz_then_x);
    const std::string xz_then_3 = file("padded.xz", "0 1\n1 2\n2 0\n");
    run_program("{ xz -c < " + xz_then_3 + "; printf '\\0\\0\\0'; } > " + xz_then_3 + ".x && mv " + xz_then_3 + ".x " + xz_then_3);
    // The char array's figure is N(N + 1) / 2 bytes: 4000000000 * 4000000001 / 2 =
    // 8000000002000000000. With 4294967295 nodes the total passes 2^63, so the sums must be made
    // in unsigned 64 bits, or the refusal would show a negative or small number and the run might
    // go on.
    const struct {
        std::string args, err;
    } cases[] = {
        {"--input /nonexistent/graph.txt", "cannot read /nonexistent/graph.txt: No such file or directory"},
        {"--input " + (s / "folder"), "cannot read " + (s / "folder") + ": Is a directory"},
        {"--input " + file("one.txt", "0 1\n1 2\n2\n"), s / "one.txt" + ":3: expected two node labels separated by blanks"},
        {"--input " + file("long.txt", long_line), "cannot read " + (s / "long.txt") + ": line 1 is longer than 1048576 bytes: not a graph file"},
        {"--input " + gz, "cannot read " + gz + ": the gzip data ends early"},
        {"--input " + file("bad.bz2", "BZh91AY&SY garbage"), "cannot read " + (s / "bad.bz2") + ": the bzip2 data is corrupt"},
        {"--input " + file("two.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n3 5 2\n1 4\n2 5\n"),
         s / "two.mtx" + ": a symmetric matrix of 3 rows and 5 columns: a symmetric matrix is square"},
        {"--input " + file("dense.mtx", "%%MatrixMarket matrix array real general\n2 2\n1\n0\n0\n1\n"),
         s / "dense.mtx" + ": a dense (array) Matrix Market file: only coordinate files are read"},
        {"--input " + file("short.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 3\n2 1\n3 1\n"),
         s / "short.mtx" + ": the size line says 3 entries, the file has 2"},
        {"--input " + file("range.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 2\n2 1\n4 1\n"),
         s / "range.mtx" + ":4: expected two indices from 1 to 3"},
        {"--input " + file("cut.graphml", "<?xml version=\"1.0\"?>\n<graphml><graph><node id=\"a\"/><edge source=\"a\" target="),
         s / "cut.graphml" + ":2: not well-formed XML: AttValue: \" or ' expected"},
        {"--input " + file("unknown.gml", "graph [ node [ id 0 ] edge [ source 0 target 7 ] ]\n"),
         s / "unknown.gml" + ":1: an edge names the node id 7, which no node has"},
        {"--input " + file("range.net", "*Vertices 3\n1 \"a\"\n*Edges\n1 9\n"),
         s / "range.net" + ":4: expected vertex numbers from 1 to 3"},
        {"--input " + file("tab.gml", "graph [\n node [ id 0 label \"a\tb\" ]\n node [ id 1 label \"c\" ]\n node [ id 2 label \"d\" ]\n"
                                      " edge [ source 0 target 1 ]\n edge [ source 1 target 2 ]\n]\n"),
         "the node label \"a\tb\" holds a tab or a line break: it cannot be written in an edge list (.graphml and .gml keep it)"},
        {"--input " + file("latin1.txt", "caf\xe9 b\nb c\nc caf\xe9\n") + " --output " + (s / "out.graphml"),
         "the node label \"caf\\xe9\" is not UTF-8 text that XML can carry: it cannot be written in GraphML"},
        {"--keep-columns --input " + file("control.csv", "source,target,w\x01x\na,b,1\nb,c,2\n") + " --output " + (s / "out.graphml"),
         "the name of the kept column \"w\\x01x\" is not UTF-8 text that XML can carry: it cannot be written in GraphML"},
        {"--keep-columns --input " + file("note.graphml", "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                                                          "<key id=\"t\" for=\"edge\" attr.name=\"note\" attr.type=\"string\"/>"
                                                          "<graph edgedefault=\"undirected\"><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>"
                                                          "<edge source=\"a\" target=\"b\"><data key=\"t\">x&#9;y</data></edge>"
                                                          "<edge source=\"b\" target=\"c\"/></graph></graphml>\n"),
         "the value \"x\ty\" of the kept column \"note\" holds a tab or a line break: it cannot be written in an edge list "
         "(.graphml and .gml keep it)"},
        {"--input " + file("quote.gml", "graph [\n node [ id 0 label \"a&quot;b\" ]\n node [ id 1 label \"c\" ]\n node [ id 2 label \"d\" ]\n"
                                        " edge [ source 0 target 1 ]\n edge [ source 1 target 2 ]\n]\n") + " --output " + (s / "out.net"),
         "the node label \"a\"b\" holds a quote, a backslash or a line break, which Pajek cannot write (.graphml and .gml keep it)"},
        {"--input " + file("one_edge.txt", "0 1\n"), "a swap needs at least two edges, the graph has 1"},
        {"--degrees " + file("degrees.txt", "3\n3\n3\n1\n"), "no simple graph has these degrees: node 1 still needs 2 neighbours, 1 nodes are left"},
        {"--degrees " + file("huge_degrees.txt", "4294967295\n4294967295\n"), "a degree of 4294967295 cannot be simple on 2 nodes"},
        {"--degrees " + file("not_degrees.txt", "3\nthree\n"), s / "not_degrees.txt" + ":2: not a degree"},
        {"--degrees " + (s / "long.txt"), "cannot read " + (s / "long.txt") + ": line 1 is longer than 1048576 bytes: not a graph file"},
        {"--nodes 70000 --edges 100 --graph graph_hash", "graph_hash holds at most 65534 nodes, the graph has 70000"},
        {"--nodes 4000000000 --edges 100 --graph graph_char_array",
         "graph_char_array on 4000000000 nodes and 100 edges needs 8000000018000001952 bytes (8000000002000000000 for "
         "the representation), more than the " + std::to_string(common::graph_memory_limit()) +
         " bytes allowed (" + common::graph_memory().from + ")"},
        // The node count as given, and a digraph's twice as many beside it.
        {"--nodes 4294967295 --edges 10 --graph graph_char_array",
         "graph_char_array on 4294967295 nodes and 10 edges needs 9223372051887161564 bytes (9223372034707292160 for "
         "the representation), more than the " + std::to_string(common::graph_memory_limit()) +
         " bytes allowed (" + common::graph_memory().from + ")"},
        {"--directed --nodes 2000000000 --edges 10 --graph graph_char_array",
         "graph_char_array on 4000000000 nodes (twice the digraph's 2000000000) and 10 edges needs 8000000018000000224 "
         "bytes (8000000002000000000 for the representation), more than the " +
             std::to_string(common::graph_memory_limit()) + " bytes allowed (" + common::graph_memory().from + ")"},
        {"--directed --nodes 3000000000 --edges 10",
         "a digraph of 3000000000 nodes: its representation would hold twice as many, above 2^32 - 1"},
        {"--directed --nodes 4294967295 --edges 10",
         "a digraph of 4294967295 nodes: its representation would hold twice as many, above 2^32 - 1"},
        {"--input " + file("huge.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n4000000000 4000000000 2\n2 1\n3 1\n"),
         s / "huge.mtx" + ": 4000000000 nodes' labels need 70888888899 bytes, more than the " +
             std::to_string(common::graph_memory_limit()) + " bytes allowed (" + common::graph_memory().from + ")"},
        {"--nodes 10 --edges 46", "46 edges do not fit on 10 nodes: they have 45 pairs"},
        {"--nodes 10 --edges 1", "a swap needs at least two edges, the graph has 1"},
        {"--nodes 10 --edges 20 --graph graph_none", "no representation named graph_none; the list has " + names},
        {"--nodes 1x", "--nodes takes a count, got \"1x\""},
        {"--seed 1e18446744073709551615", "--seed takes a count, got \"1e18446744073709551615\""},
        {"--frobnicate 3", "unknown option --frobnicate (--help lists the options)"},
        {"--input " + (s / "one.txt") + " --model powerlaw", "--model makes a random graph: not with --input or --degrees"},
        {"--degrees " + (s / "degrees.txt") + " --exponent 3", "--exponent makes a random graph: not with --input or --degrees"},
        {"--nodes 10 --edges 20 --exponent 3", "--exponent is powerlaw's: give --model powerlaw"},
        {"--nodes 10 --edges 20 --samples 3", "with --samples above 1, --output is - or a pattern with {} or {:04} for the sample's number, got " + out},
        {"--nodes 10 --edges 20 --samples 1001 --output " + (s / "out_{:03}.txt"),
         "--output " + (s / "out_{:03}.txt") + " pads the sample's number to 3 digits, and sample 1000 has 4: give {:04}"},
        {"--input " + (s / "one.txt") + " --input " + (s / "two.mtx"),
         "--input is given twice (\"" + (s / "one.txt") + "\", then \"" + (s / "two.mtx") + "\"): give it once"},
        {"--nodes 10 --edges 20 --output " + (s / "out.1") + " --output=" + out,
         "--output is given twice (\"" + (s / "out.1") + "\", then \"" + out + "\"): give it once"},
        {"--nodes 10 --edges 20 --samples 0", "--samples takes 1 to 10000000, got 0"},
        {"--nodes 10 --edges 20 --threads 0", "--threads takes 1 to 65535, got 0"},
        // The chains' options.
        {"--nodes 10 --edges 20 --swaps many", "--swaps takes a count or auto, got \"many\""},
        {"--nodes 10 --edges 20 --chains 4", "--chains is for the automatic swaps: give --swaps auto (the default with --samples above 1)"},
        {"--nodes 10 --edges 20 --samples 10 --swaps 100 --gap 2",
         "--gap is for the automatic swaps: give --swaps auto (the default with --samples above 1)"},
        {"--nodes 10 --edges 20 --samples 10 --chains 11", "--chains takes 1 to the 10 samples, got 11"},
        {"--nodes 10 --edges 20 --samples 10 --chains 0", "--chains takes 1 to the samples, got 0"},
        {"--nodes 10 --edges 20 --samples 10 --gap 0", "--gap takes accepted swaps an edge, above 0 and at most 1e6, got \"0\""},
        {"--nodes 10 --edges 20 --seed 1 --samples 10 --part 0/3", "--part takes I/N, 1 <= I <= N (part 3 of 10: 3/10), got \"0/3\""},
        {"--nodes 10 --edges 20 --seed 1 --samples 10 --part 4/3", "--part takes I/N, 1 <= I <= N (part 3 of 10: 3/10), got \"4/3\""},
        {"--nodes 10 --edges 20 --seed 1 --samples 10 --part 1/7", "--part 1/7: the run has 6 chains (--chains), so at most 6 parts"},
        {"--nodes 10 --edges 20 --seed 1 --samples 3 --swaps 50 --part 1/4",
         "--part 1/4: the run has 3 chains (a sample each with --swaps S), so at most 3 parts"},
        {"--nodes 10 --edges 20 --seed 1 --samples 10 --join " + (s / "rows.csv"), "--join summarises the parts' statistics: give their --statistics"},
        {"--nodes 10 --edges 20 --seed 1 --samples 10 --statistics triangles --part 1/2 --join " + (s / "rows.csv"),
         "--join makes the summary of the parts' rows and runs no chain: not with --part"},
        {"--nodes 10 --edges 20 --samples 10 --part 1/2", "--part 1/2: give the whole run's --seed, which every part shares"},
        {"--nodes 10 --edges 20 --samples 10 --statistics triangles --join " + (s / "rows.csv"),
         "--join of a random graph: give the parts' --seed, which draws it"},
        {"--nodes 10 --edges 20 --samples 10 --plot " + (s / "pic.svg"), "--plot writes a PNG: give a name that ends in .png, got " + (s / "pic.svg")},
        {"--nodes 10 --edges 20 --swaps 100 --plot " + (s / "pic.png"),
         "--plot draws the burn-in's trace or the statistics' null distributions: give --swaps auto or --statistics"},
    };
    for (const auto& c : cases) {
        // A row that names no output gets out.txt, so each refusal is tested with a file it could
        // have left behind; rows about the output itself bring their own.
        const program_result r = run_built("edge_swaps", c.args.find("--output") == std::string::npos ? c.args + " --output " + out : c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        // The notes on the input, then the one line.
        const std::string err = without_sanitizer_warnings(r.err);
        // Searching from two before the end skips the final line break, so last is where the last
        // line starts. With a single line rfind gives npos, and npos + 1 is 0, the start of the
        // text.
        const std::size_t last = err.rfind('\n', err.size() - 2) + 1;
        EXPECT_EQ(err.substr(last), "edge_swaps: " + c.err + "\n") << c.args;
        // Whatever comes before the refusal must be a note on the input; a warning or a second
        // error line fails here.
        for (std::size_t at = 0; at < last; at = err.find('\n', at) + 1) EXPECT_EQ(err.substr(at, 7), "input: ") << err;
        EXPECT_EQ(mode_of(out), 0u) << c.args;
        // This also catches out.graphml, out.net, out.1 and a temporary file made from such a
        // name, which the look at out.txt alone would miss.
        for (const std::string& name : s.names()) EXPECT_NE(name.rfind("out.", 0), 0u) << c.args;
    }
    // A count's exponent is read at once: 0 at any power is 0.
    EXPECT_EQ(run_built("edge_swaps", "--nodes 10 --edges 20 --seed 0e18446744073709551615 --swaps 10").status, 0);
}

// A graph of many distinct labels under an address-space limit (ulimit -v)
// that ends the read: one line, status 1, and the output's temporary file
// removed, whether the read's budget or the allocator stops it first.
TEST(SwapProgram, RunsOutOfMemoryWhileReadingWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps far more than an address-space limit leaves";
#endif
    const scratch s("swaps_memory");
    std::string labels;
    // Each line brings two labels that no other line has, so 3000000 labels have to be held and
    // the reader's memory grows for as long as it reads.
    for (int k = 0; k < 1500000; ++k) labels += "u" + std::to_string(k) + " v" + std::to_string(k) + "\n";
    write_file(s / "labels.txt", labels);
    // ulimit -v counts in KiB, so these are about 98 and 156 MB. Two limits stop the read at
    // different points, and the same end is asked for at both.
    for (const char* limit : {"100000", "160000"}) {
        const program_result r = run_program("ulimit -v " + std::string(limit) + "; " + no_calibration + program_path("edge_swaps") + " --input " +
                                             (s / "labels.txt") + " --output " + (s / "out.txt"));
        EXPECT_EQ(r.status, 1) << limit;
        EXPECT_EQ(r.out, "") << limit;
        // Exactly one line: a note on the input printed before the failure, or an error told
        // twice, would make it more.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("edge_swaps: ", 0), 0u) << r.err;
        // The folder holds its input alone, so neither an output nor the temporary file opened for
        // it is left.
        EXPECT_EQ(s.names(), std::vector<std::string>{"labels.txt"}) << limit;
    }
    // Sixteen threads whose hash sets grow at once: the first to run out
    // says so, once, whichever it is.
    for (int run = 0; run < 5; ++run) {
        const program_result r = run_program("ulimit -v 91500; " + no_calibration + program_path("edge_swaps") +
                                             " --nodes 100000 --edges 500000 --graph graph_flat_hash --samples 16 --threads 16"
                                             " --seed 1 --output " + (s / "out_{}.txt"));
        // Whether the threads run out depends on the machine and the moment, so a run that gets
        // through is passed over. The loop makes five attempts, since the threads can meet the
        // limit in a different order each time.
        if (r.status == 0) continue;  // a machine whose threads' memory fits
        const std::size_t said = r.err.find("edge_swaps: ");
        EXPECT_NE(said, std::string::npos) << r.err;
        // The line break after the first "edge_swaps: " has to be the last character of the text,
        // so a second thread that ran out at the same time added nothing of its own.
        EXPECT_EQ(r.err.find('\n', said), r.err.size() - 1) << r.err;
        EXPECT_EQ(s.names(), std::vector<std::string>{"labels.txt"});
    }
}

// --- directed and two-mode networks, many samples ---

// Each label's count as a first end (out-degree, side one's degree) and as
// a second end (in-degree, side two's), of an edge list written with blanks.
struct end_degrees {
    std::map<std::string, int> first, second;
    // A set next to the plain count of lines: if a pair were written twice, pairs would be smaller
    // than lines, which is how the test below finds a repeated edge.
    std::set<std::pair<std::string, std::string>> pairs;
    int lines = 0;
};

end_degrees degrees_by_end(const std::string& text) {
    end_degrees d;
    // The loop takes complete lines and stops where no line break follows, so text after the last
    // one is not counted.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        const std::size_t cut = line.find(' ');
        const std::string a = line.substr(0, cut), b = line.substr(cut + 1);
        // The two ends are counted apart and in the order written, as in a digraph a b and b a are
        // different arcs and in a two-mode list the first end is side one's.
        ++d.first[a], ++d.second[b], ++d.lines;
        d.pairs.insert({a, b});
    }
    return d;
}

// A digraph with a pair in both directions, a loop and a repeated arc; the
// same as GraphML, which says it is directed; a two-mode edge list in which
// "s1" names a node on each side; a rectangular matrix, a GraphML file of
// NetworkX's sides and a Pajek two-mode file, which say they are two-mode.
// The degrees are those of the graph kept, and the statistics of its kind
// are chosen once the file has said it.
TEST(SwapProgram, DirectedAndTwoModeNetworksKeepEveryLabelsDegrees) {
    using counts = std::map<std::string, int>;
    // arcs.txt has 10 lines, less the loop a a and the second b c: 8 arcs, which is what both the
    // first and the second counts add up to. In a two-mode row first holds side one's degrees and
    // second side two's, so the same label may appear in both with different counts.
    const struct {
        const char* file;
        std::string text, option;
        bool two_mode;
        counts first, second;
        std::vector<std::string> notes;
    } cases[] = {
        {"arcs.txt", "a b\nb a\nb c\nc a\na a\nb c\nc d\nd a\na c\nd b\n", "--directed", false,
         {{"a", 2}, {"b", 2}, {"c", 2}, {"d", 2}}, {{"a", 3}, {"b", 2}, {"c", 2}, {"d", 1}},
         {"1 loops dropped", "1 repeated pairs dropped"}},
        {"arcs.graphml", "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                         "<graph edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/><node id=\"d\"/>"
                         "<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"a\"/><edge source=\"b\" target=\"c\"/>"
                         "<edge source=\"c\" target=\"d\"/><edge source=\"d\" target=\"a\"/><edge source=\"a\" target=\"c\"/>"
                         "</graph></graphml>\n", "", false,
         {{"a", 2}, {"b", 2}, {"c", 1}, {"d", 1}}, {{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}},
         {"the file says the graph is directed: read as a digraph (--undirected reads each arc as an edge)"}},
        {"sites.txt", "sp1 s1\nsp1 s2\nsp2 s1\nsp3 s2\nsp3 s3\ns1 sp1\nsp1 s1\n", "--bipartite", true,
         {{"sp1", 2}, {"sp2", 1}, {"sp3", 2}, {"s1", 1}}, {{"s1", 2}, {"s2", 2}, {"s3", 1}, {"sp1", 1}},
         {"1 repeated pairs dropped", "a two-mode network of 4 nodes on side one and 4 on side two"}},
        {"matrix.mtx", "%%MatrixMarket matrix coordinate integer general\n3 4 7\n1 1 5\n1 2 1\n2 2 1\n2 3 2\n3 4 1\n3 1 1\n1 4 3\n",
         "", true, {{"1", 3}, {"2", 2}, {"3", 2}}, {{"1", 2}, {"2", 2}, {"3", 1}, {"4", 2}},
         {"7 edges carry integer values: weights dropped", "a rectangular matrix (3 rows, 4 columns): read as a two-mode network"}},
        {"sides.graphml", "<?xml version='1.0' encoding='utf-8'?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
                          "<key id=\"d0\" for=\"node\" attr.name=\"bipartite\" attr.type=\"int\"/>\n<graph edgedefault=\"undirected\">\n"
                          "<node id=\"s1\"><data key=\"d0\">1</data></node><node id=\"sp1\"><data key=\"d0\">0</data></node>\n"
                          "<node id=\"sp2\"><data key=\"d0\">0</data></node><node id=\"s2\"><data key=\"d0\">1</data></node>\n"
                          "<node id=\"sp3\"><data key=\"d0\">0</data></node><node id=\"s3\"><data key=\"d0\">1</data></node>\n"
                          "<edge source=\"s1\" target=\"sp1\"/><edge source=\"sp1\" target=\"s2\"/><edge source=\"sp2\" target=\"s1\"/>\n"
                          "<edge source=\"s2\" target=\"sp3\"/><edge source=\"sp3\" target=\"s3\"/><edge source=\"sp1\" target=\"s1\"/>\n"
                          "</graph></graphml>\n", "", true,
         {{"sp1", 2}, {"sp2", 1}, {"sp3", 2}}, {{"s1", 2}, {"s2", 2}, {"s3", 1}},
         {"the nodes' 'bipartite' marks two sides: read as a two-mode network", "1 repeated pairs dropped"}},
        {"sides.net", "*Vertices 6 3\n1 \"sp1\"\n2 \"sp2\"\n3 \"sp3\"\n4 \"sp1\"\n5 \"s2\"\n6 \"s3\"\n*Edges\n1 4\n1 5\n4 2\n5 3\n3 6\n", "", true,
         {{"sp1", 2}, {"sp2", 1}, {"sp3", 2}}, {{"sp1", 2}, {"s2", 2}, {"s3", 1}},
         {"the file says it is a two-mode network of 3 + 3 vertices (*Vertices N N1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const scratch s("swaps_kinds");
        write_file(s / c.file, c.text);
        // With 0 swaps the degrees show that the file was read correctly, with 2000 that swapping
        // kept them. If the first fails the fault is the reader's, if just the second the chain's.
        for (const char* swaps : {"0", "2000"}) {
            // nodf is asked of the two-mode inputs and reciprocity of the digraphs, although for
            // most rows the kind is known only once the file has been read, so the program may not
            // judge the name from the options alone.
            const program_result r = run_built("edge_swaps", "--input " + (s / c.file) + " " + c.option + " --swaps " + swaps +
                                                                 " --seed 4 --output - --statistics " +
                                                                 (c.two_mode ? "nodf" : "reciprocity"));
            ASSERT_EQ(r.status, 0) << r.err;
            const end_degrees d = degrees_by_end(r.out);
            EXPECT_EQ(d.first, c.first) << swaps;
            EXPECT_EQ(d.second, c.second) << swaps;
            EXPECT_EQ(int(d.pairs.size()), d.lines) << swaps;  // no pair twice
            // A digraph must have no loop. In a two-mode graph the same label on both ends is two
            // different nodes, such as s1 on side one and s1 on side two, so the check does not
            // apply.
            for (const auto& [a, b] : d.pairs) EXPECT_TRUE(c.two_mode || a != b) << a;
            EXPECT_THAT(r.err, testing::HasSubstr(c.two_mode ? " nodes (two-mode), " : " arcs (directed: ")) << swaps;
            // The statistic's line is on standard error because the edges take standard output;
            // the two blanks tie it to the report's list of statistics.
            EXPECT_THAT(r.err, testing::HasSubstr(c.two_mode ? "\n  nodf: observed " : "\n  reciprocity.pairs: observed ")) << swaps;
            for (const std::string& note : c.notes) EXPECT_THAT(r.err, testing::HasSubstr("input: " + note));
        }
    }
}

// A directed and a two-mode sample written in every format and read back
// with no option (an edge list says no kind: with the option it was
// written with) are the same kind, the same edges in the same names as the
// sample's edge list, and the same file again when written in the format.
// The labels count from 1 on each side, so that Matrix Market's numbers
// are the names, and 1 to 3 name a node on each side of the two-mode
// graph (GraphML's ids n0.., GML's repeated labels).
TEST(SwapProgram, EverySampleReadsBackAsTheKindItWasWritten) {
    const scratch s("swaps_round_trip");
    write_file(s / "arcs.txt", "1 2\n2 3\n3 1\n3 4\n4 5\n5 1\n2 5\n4 2\n6 1\n1 6\n");
    write_file(s / "sides.txt", "1 1\n1 2\n2 1\n2 3\n3 2\n4 3\n4 1\n5 2\n");
    // kind is the word the JSON report uses, which is not the option's: --bipartite is reported as
    // two-mode.
    const struct {
        const char* input;
        const char* option;
        const char* kind;
    } kinds[] = {{"arcs.txt", "--directed", "directed"}, {"sides.txt", "--bipartite", "two-mode"}};
    // The edge lists say nothing about their kind, so they need the option again; the other
    // formats must bring the kind with them. graphml.gz adds the compressed path in both
    // directions.
    const struct {
        const char* format;
        bool declares;  // says the kind
    } formats[] = {{"graphml", true}, {"gml", true}, {"net", true}, {"mtx", true}, {"graphml.gz", true},
                   {"csv", false}, {"tsv", false}, {"txt", false}};
    for (const auto& k : kinds) {
        const std::string sample = "--input " + (s / k.input) + " " + k.option + " --swaps 40 --seed 7 --output ";
        // The sample as an edge list is the reference for each format. The same seed and swaps
        // make the same graph, so the formats can be compared although each is written by a run of
        // its own.
        const program_result edges = run_built("edge_swaps", sample + "-");
        ASSERT_EQ(edges.status, 0) << edges.err;
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(k.input) + " as " + f.format);
            const std::string written = s / ("sample." + std::string(f.format)), again = s / ("again." + std::string(f.format));
            ASSERT_EQ(run_built("edge_swaps", sample + written).status, 0);
            // The options for reading back carry --swaps 0, so the graph goes through unchanged
            // and what differs can come only from writing or reading the format.
            const std::string back = "--input " + written + (f.declares ? "" : " " + std::string(k.option)) + " --swaps 0 --seed 1 ";
            const program_result read = run_built("edge_swaps", back + "--json --output " + again);
            ASSERT_EQ(read.status, 0) << read.err;
            EXPECT_THAT(read.out, testing::HasSubstr("\"kind\": \"" + std::string(k.kind) + "\""));
            // Read back and written as an edge list, the format must give the same edges in the
            // same order and direction as the sample did.
            EXPECT_EQ(run_built("edge_swaps", back + "--output -").out, edges.out);
            // Writing the format again gives the same bytes. For graphml.gz these are the
            // compressed ones, so the compressed file may hold nothing that changes from run to
            // run, such as the time.
            EXPECT_EQ(read_file(again), read_file(written));
        }
    }
}

// Five samples on one thread and on five give the same files, sample 0 is
// the single run's, and the report has each sample's figures when asked.
TEST(SwapProgram, ManySamplesAreTheSameOnAnyThreadsAndSampleZeroIsTheSingleRun) {
    const scratch s("swaps_samples");
    {
        rng r = rng_seeded(3);
        graph_input g;
        // 40 nodes on side one, 60 on side two and 400 edges between them; an empty string means
        // that the graph was made.
        ASSERT_EQ(random_two_mode(40, 60, 400, false, r, g), "");
        std::string text;
        // Side two's nodes are numbered after side one's 40, so p.b - 40 counts them from 0: node
        // 40 becomes c0. The letters keep the sides apart in the file.
        for (const edge& p : g.edges) text += "r" + std::to_string(p.a) + " c" + std::to_string(p.b - 40) + "\n";
        write_file(s / "two_mode.txt", text);
    }
    // One graph of each kind, since each has chains of its own kind and the promise has to hold
    // for all three.
    for (const std::string& graph : {std::string("--nodes 300 --edges 2000"), std::string("--directed --nodes 300 --edges 2000"),
                                     "--bipartite --input " + (s / "two_mode.txt")}) {
        SCOPED_TRACE(graph);
        const std::string run = graph + " --seed 9 --swaps 20000 ";
        ASSERT_EQ(run_built("edge_swaps", run + "--output " + (s / "single.txt")).status, 0);
        // One thread takes the samples one after another, which makes this run the reference for
        // the five threads below.
        const program_result one =
            run_built("edge_swaps", run + "--samples 5 --threads 1 --json --per-sample --output " + (s / "one_{}.txt"));
        ASSERT_EQ(one.status, 0) << one.err;
        const program_result many = run_built("edge_swaps", run + "--samples 5 --threads 5 --output " + (s / "many_{}.txt"));
        ASSERT_EQ(many.status, 0) << many.err;
        // The samples' line and the chains' check end the report: no line a
        // sample unless asked.
        EXPECT_THAT(many.out, testing::MatchesRegex("(.|\n)*\nsamples: 5 on 5 threads, [^\n]*\nmixing: independent chains "
                                                    "of 20000 trials [^\n]*\n"));
        // The same run without --per-sample: the list of samples must then be absent from the
        // JSON, so that a run of many samples does not fill the report.
        const program_result json = run_built("edge_swaps", run + "--samples 5 --json");
        EXPECT_THAT(json.out, testing::Not(testing::HasSubstr("per_sample")));
        // A run of one graph is sample 0 of a longer run, so a user can ask for more samples later
        // and keep the first.
        EXPECT_EQ(read_file(s / "one_0.txt"), read_file(s / "single.txt"));
        // The samples must also differ from one another, or the comparison between threads would
        // hold for five copies of one graph.
        EXPECT_NE(read_file(s / "one_1.txt"), read_file(s / "one_0.txt"));
        for (int k = 0; k < 5; ++k) {
            const std::string name = std::to_string(k) + ".txt";
            EXPECT_EQ(read_file(s / ("many_" + name)), read_file(s / ("one_" + name))) << k;
        }
        // The total is over all the samples, 5 * 20000 = 100000, while each sample's entry,
        // checked below, has its own 20000.
        EXPECT_THAT(one.out, testing::HasSubstr("\"trials\": 100000,"));
        EXPECT_THAT(one.out, testing::HasSubstr("\"samples\": 5, \"threads\": 1,"));
        EXPECT_THAT(one.out, testing::HasSubstr("{\"sample\": 4, \"trials\": 20000,"));
    }
}

// Independent chains (a given --swaps) make, byte for byte, the samples and
// rows that the program made before its chains could mix: testdata/ holds
// what that program wrote for these commands, on three threads, to one
// stream (which takes them in sample order whatever order they end in).
TEST(SwapProgram, IndependentChainsRepeatTheSamplesOfEarlierRuns) {
    const std::string data = std::string(SOURCE_DIR) + "/edge_swaps/program/testdata/";
    // One row for each kind of graph and one for a study's rows. These files are a promise to
    // users: a change that alters them changes the graphs that published seeds stand for.
    const struct {
        std::string args, file;
    } cases[] = {
        {"--nodes 30 --edges 60 --seed 5 --swaps 500 --samples 4 --threads 3 --output -", "undirected.txt"},
        {"--directed --nodes 30 --edges 60 --seed 6 --swaps 500 --samples 4 --threads 3 --output -", "directed.txt"},
        {"--bipartite --header --input " + data + "davis.csv --seed 7 --swaps 1000 --samples 4 --threads 3 --output -",
         "two_mode.txt"},
        {"--nodes 40 --edges 120 --seed 8 --swaps 1000 --samples 6 --statistics triangles,assortativity "
         "--statistics-out -", "rows.csv"},
    };
    for (const auto& c : cases) {
        const program_result r = run_built("edge_swaps", c.args);
        ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
        // The edges and the rows both go to standard output here, so a single comparison covers a
        // sample's bytes, the lines between the samples and their order.
        EXPECT_EQ(r.out, read_file(data + c.file)) << c.args;
    }
}

// A sample whose output cannot be written (its folder is not there) is
// refused before any sample runs, and no sample's output is left in place.
TEST(SwapProgram, ManySamplesLeaveNoOutputWhenOneCannotBeWritten) {
    const scratch s("swaps_samples_fail");
    // The pattern d{}/null.txt names the folders d0 and d1 for the two samples, and only d0 is
    // made, so the output of sample 1 is the one that cannot be written.
    mkdir((s / "d0").c_str(), 0755);
    const program_result r = run_built("edge_swaps", "--nodes 100 --edges 300 --samples 2 --threads 1 --output " + (s / "d{}/null.txt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::EndsWith("edge_swaps: cannot write beside " + (s / "d1/null.txt") + ": No such file or directory\n"));
    // ls -A lists hidden names as well, so d0 must be without sample 0's file and without any
    // temporary one: the check on the outputs comes before the first sample runs.
    EXPECT_EQ(run_program("ls -A " + (s / "d0")).out, "");
}

// Each file of a folder and what it holds (a symlink: where it points).
std::map<std::string, std::string> folder_state(const scratch& s) {
    std::map<std::string, std::string> state;
    for (const std::string& name : s.names()) {
        std::string target(4096, '\0');
        // readlink fails on anything that is not a symlink, and the negative length then leads to
        // reading the file. A link replaced by a file, or turned to another target, thus changes
        // the state even if the text behind it is the same.
        const ssize_t length = readlink((s / name).c_str(), target.data(), target.size());
        state[name] = length >= 0 ? "-> " + target.substr(0, std::size_t(length)) : read_file(s / name);
    }
    return state;
}

// Outputs that are one file, directly, through a symlink or a hard link, or
// by two names of one folder, are refused before anything runs, and nothing
// in the folder changes; the null device is any number of outputs.
TEST(SwapProgram, OutputsThatAreOneFileAreRefusedBeforeAnythingRuns) {
    // random makes a graph for the rows that have no input file; graph holds what all the rows
    // share, with a statistic so that --statistics-out has rows to write.
    const std::string graph = "--seed 3 --statistics triangles ", random = "--nodes 30 --edges 60 --swaps 100 ";
    // The rows reach one file by different routes, so comparing the names as text would miss most
    // of them. In the rows that redirect standard output the report file is made empty, because
    // the shell's > empties it before the program starts and the folder would otherwise differ
    // from its earlier state.
    const struct {
        const char* kind;
        std::function<void(const scratch&)> setup;
        std::string args;  // DIR: the scratch folder
        std::string err;   // after "edge_swaps: "; empty: the run goes on
    } cases[] = {
        {"--statistics-out naming --output", [](const scratch&) {}, random + "--output DIR/out.txt --statistics-out DIR/out.txt",
         "--statistics-out DIR/out.txt and --output DIR/out.txt are one file: give each its own"},
        {"through a symlink", [](const scratch& s) { symlink("out.txt", (s / "rows.csv").c_str()); },
         random + "--output DIR/out.txt --statistics-out DIR/rows.csv",
         "--statistics-out DIR/rows.csv and --output DIR/out.txt are one file: give each its own"},
        {"through a hard link", [](const scratch& s) { link((s / "out.txt").c_str(), (s / "rows.csv").c_str()); },
         random + "--output DIR/out.txt --statistics-out DIR/rows.csv",
         "--statistics-out DIR/rows.csv and --output DIR/out.txt are one file: give each its own"},
        {"a sample's new name", [](const scratch&) {}, random + "--samples 3 --output DIR/s_{}.txt --statistics-out DIR/s_2.txt",
         "--statistics-out DIR/s_2.txt and sample 2's output DIR/s_2.txt are one file: give each its own"},
        {"two samples through a symlink", [](const scratch& s) { symlink("out.txt", (s / "s_1.txt").c_str()); write_file(s / "s_0.txt", "x\n"); symlink("s_0.txt", (s / "s_2.txt").c_str()); },
         random + "--samples 3 --output DIR/s_{}.txt", "--output names one file for samples 0 and 2 (DIR/s_0.txt and DIR/s_2.txt): give each sample its own"},
        {"two samples through a dangling symlink", [](const scratch& s) { symlink("s_3.txt", (s / "s_1.txt").c_str()); },
         random + "--samples 5 --output DIR/s_{}.txt", "--output names one file for samples 1 and 3 (DIR/s_1.txt and DIR/s_3.txt): give each sample its own"},
        {"two samples through their folders", [](const scratch& s) { mkdir((s / "a0").c_str(), 0755); mkdir((s / "a1").c_str(), 0755); },
         random + "--samples 2 --output DIR/a{}/../x.txt",
         "--output names one file for samples 0 and 1 (DIR/a0/../x.txt and DIR/a1/../x.txt): give each sample its own"},
        {"--statistics-out naming the input", [](const scratch& s) { write_file(s / "in.txt", "1 2\n2 3\n3 4\n"); symlink("in.txt", (s / "rows.csv").c_str()); },
         "--input DIR/in.txt --swaps 10 --statistics-out DIR/rows.csv",
         "--statistics-out DIR/rows.csv is the input file: give it a name of its own"},
        {"the file standard output goes to", [](const scratch& s) { write_file(s / "report.txt", ""); symlink("report.txt", (s / "link").c_str()); },
         random + "--output DIR/link > DIR/report.txt", "--output DIR/link is the file standard output is redirected to: give it a name of its own"},
        {"the rows where the stream goes", [](const scratch& s) { write_file(s / "report.txt", ""); },
         random + "--output - --statistics-out DIR/report.txt > DIR/report.txt",
         "--statistics-out DIR/report.txt is the file standard output is redirected to: give it a name of its own"},
        {"the null device twice", [](const scratch&) {}, random + "--output /dev/null --statistics-out /dev/null", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const scratch s("swaps_one_file_" + std::to_string(&c - cases));
        auto in_dir = [&](std::string text) {
            for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, s.dir);
            return text;
        };
        // out.txt has to exist before setup runs, since one of the rows makes a hard link to it.
        write_file(s / "out.txt", "old\n");
        c.setup(s);
        // Taken after setup and before the run, so that the comparison at the end shows the
        // program's doing alone.
        const std::map<std::string, std::string> before = folder_state(s);
        const std::string args = in_dir(c.args);
        // A row with a > of its own chooses where standard output goes, and that is what it tests;
        // the others send it to the null device, which is no regular file and so cannot clash with
        // an output.
        const program_result r = run_program("{ " + program_env + program_path("edge_swaps") + " " + graph +
                                             (args.find('>') == std::string::npos ? args + " > /dev/null" : args) + "; }");
        // The row without an error is the null device given twice. It must succeed, as writing two
        // outputs there loses nothing that one would have kept.
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is this one line, also for the row with --input, so the
        // refusal comes before any note on the graph.
        EXPECT_EQ(r.err, "edge_swaps: " + in_dir(c.err) + "\n");
        EXPECT_EQ(folder_state(s), before);
    }
}

// The names of standard output (after symlinks too) are standard output, as
// - is: the report goes to standard error, and a reader that goes away is a
// write error of the name given.  Standard input's and standard error's are
// refused.  Standard output is always the test's own file or pipe here.
TEST(SwapProgram, StandardOutputByItsNamesIsMinus) {
    const std::string graph = "--nodes 30 --edges 60 --seed 3 --swaps 100";
    const scratch s("swaps_stdout_names");
    ASSERT_EQ(run_built("edge_swaps", graph + " --output " + (s / "edges.txt")).status, 0);
    const std::string edges = read_file(s / "edges.txt");
    // A link in the scratch folder to a name of standard output: the program has to follow it to
    // find that it means the stream.
    symlink("/dev/stdout", (s / "link").c_str());
    for (const std::string& name : {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"), s / "link"}) {
        SCOPED_TRACE(name);
        const program_result r = run_built("edge_swaps", graph + " --output " + name);
        EXPECT_EQ(r.status, 0) << r.err;
        // The same bytes as in the file, and the report on standard error as with -, so the report
        // cannot be mixed into the edges.
        EXPECT_EQ(r.out, edges);
        EXPECT_THAT(r.err, testing::HasSubstr("\ntrials per second: "));
    }
    for (const char* name : {"/dev/stderr", "/dev/fd/2", "/dev/stdin"}) {
        const program_result r = run_built("edge_swaps", graph + " --output " + name);
        EXPECT_EQ(r.status, 1) << name;
        // The two refusals have different reasons: standard input is not for writing, and standard
        // error is where the notes go, for which the message points to - instead.
        const bool input = std::string(name) == "/dev/stdin";
        EXPECT_EQ(r.err, std::string("edge_swaps: cannot write ") + name +
                             (input ? ": it is standard input\n"
                                    : ": it is standard error, where the run's notes go (- is standard output)\n"));
    }
    // One stream under two different names is still one stream. The message gives each option with
    // the name the user typed, so that both can be found on the command line.
    EXPECT_EQ(run_built("edge_swaps", graph + " --statistics triangles --output /dev/stdout --statistics-out -").err,
              "edge_swaps: --output /dev/stdout and --statistics-out - would both write to standard output: give one a "
              "file\n");
    // A megabyte of edges into head, which leaves after one line.
    const program_result piped = run_program("{ " + program_env + program_path("edge_swaps") +
                                             " --nodes 10000 --edges 100000 --seed 1 --swaps 0 --output /dev/stdout 2>" +
                                             (s / "err") + "; echo $? > " + (s / "status") + "; } | head -1");
    EXPECT_EQ(std::count(piped.out.begin(), piped.out.end(), '\n'), 1);
    // The pipeline's own status is head's, so the program's is written to a file inside the braces
    // and read from there.
    EXPECT_EQ(read_file(s / "status"), "1\n");
    // write returns "Broken pipe" only to a process that SIGPIPE does not end, so this line and
    // status 1 show that the program turns the reader's leaving into an ordinary error, under the
    // name it was given.
    EXPECT_THAT("\n" + read_file(s / "err"), testing::EndsWith("\nedge_swaps: cannot write /dev/stdout: Broken pipe\n"));
}

// The sample numbers of the ranges a stopped run names ("0-990 and 993").
std::set<std::uint32_t> samples_in(const std::string& ranges) {
    std::set<std::uint32_t> in;
    std::string text = ranges;
    // " and " is taken out before ", " and both become a blank, so "0-990 and 993" is read as the
    // two words 0-990 and 993.
    for (const char* glue : {" and ", ", "}) {
        for (std::size_t at; (at = text.find(glue)) != std::string::npos;) text.replace(at, std::strlen(glue), " ");
    }
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        const std::size_t dash = w.find('-');
        const std::uint32_t from = std::uint32_t(std::stoul(w.substr(0, dash)));
        // A word without a dash is a range of one number. The words above give 0 to 990 and 993,
        // 992 samples in all.
        const std::uint32_t to = dash == std::string::npos ? from : std::uint32_t(std::stoul(w.substr(dash + 1)));
        for (std::uint32_t k = from; k <= to; ++k) in.insert(k);
    }
    return in;
}

// A run of many small samples stopped by a signal keeps every sample it
// finished, the same graphs a whole run makes, and the rows of exactly
// those; the line says which, and which files are an older run's.  SIGKILL
// leaves at most one temporary file a thread; an error of one sample's
// output keeps those before it.
TEST(SwapProgram, AStoppedRunKeepsTheSamplesItFinishedAndSaysWhich) {
    const scratch s("swaps_kept");
    // Everything but the number of samples and the outputs, so that the stopped run, the whole run
    // and the run with the full device work on the same seed and make the same graphs.
    const std::string run = "--nodes 300 --edges 1000 --swaps 20000 --seed 11 --statistics triangles ";
    // Older files for samples 1000 to 1999; the run is stopped once 30 of its
    // own are in place (the samples' names counted, not the rows' file or a
    // thread's temporary beside them).
    for (int k = 1000; k < 2000; ++k) write_file(s / ("s_" + std::to_string(k) + ".txt"), "old\n");
    // 1000 older names and 30 new ones make 1030. The pattern counts finished names alone, and the
    // loop gives up after 3000 looks of 0.01 s. With 20000 samples asked for, the run should still
    // be far from its end when TERM arrives.
    const program_result r = run_program(
        "{ " + program_env + program_path("edge_swaps") + " " + run + "--samples 20000 --threads 4 --output " +
        (s / "s_{}.txt") + " --statistics-out " + (s / "rows.csv") + " 2>" + (s / "err") + " & p=$!; " +
        "for t in $(seq 3000); do [ $(ls " + s.dir + " | grep -c '^s_[0-9]*[.]txt$') -ge 1030 ] && break; sleep 0.01; done; "
        "kill -TERM $p; wait $p; }");
    EXPECT_EQ(r.status, 128 + SIGTERM);
    std::string err = read_file(s / "err");
    // The last line by itself: the search starts before the final line break and finds the one in
    // front of it.
    err = err.substr(err.rfind('\n', err.size() - 2) + 1);  // the last line
    // The message is checked from both ends, and what lies between is taken apart below, since the
    // sample numbers depend on when the signal came.
    const std::string head = "edge_swaps: stopped by SIGTERM; samples ", tail = " are from before this run; " +
                                                                                  (s / "rows.csv") + " holds the rows of those samples\n";
    ASSERT_EQ(err.rfind(head, 0), 0u) << err;
    ASSERT_THAT(err, testing::EndsWith(tail));
    const std::string of = " of 20000 were written to " + (s / "s_{}.txt") + "; the files of samples ";
    const std::size_t cut = err.find(of);
    ASSERT_NE(cut, std::string::npos) << err;
    // From the end of head to where " of 20000" begins: the ranges of the samples that the run
    // says it wrote.
    const std::set<std::uint32_t> written = samples_in(err.substr(head.size(), cut - head.size()));
    // What is left between " the files of samples " and the tail: the total length less the tail,
    // less all that came before. These are the files the run says it did not replace.
    const std::set<std::uint32_t> older = samples_in(err.substr(cut + of.size(), err.size() - tail.size() - cut - of.size()));
    ASSERT_GE(written.size(), 30u);
    std::set<std::uint32_t> not_written;
    for (std::uint32_t k = 1000; k < 2000; ++k) {
        // The files of 1000 to 1999 existed before, so each of them is either one of the run's own
        // by now or an older one that the message must name.
        if (!written.count(k)) not_written.insert(k);
    }
    EXPECT_EQ(older, not_written);
    // The same samples as a whole run's, and nothing else in the folder.
    const scratch whole("swaps_kept_whole");
    // The whole run needs to go just as far as the last sample that was kept. This works because a
    // sample depends on the seed and its number, not on how many are asked for.
    const std::uint32_t last = *written.rbegin();
    ASSERT_EQ(run_built("edge_swaps", run + "--samples " + std::to_string(last + 1) + " --output " + (whole / "s_{}.txt") +
                                          " --statistics-out " + (whole / "rows.csv")).status, 0);
    const std::string all_rows = read_file(whole / "rows.csv");
    // The expected rows start with the header, and the loop adds the whole run's rows for the
    // samples that were kept, in order. With four threads the kept samples may have gaps, so a
    // plain prefix would not do.
    std::string rows = all_rows.substr(0, all_rows.find('\n') + 1);
    for (std::size_t at = rows.size(), end; (end = all_rows.find('\n', at)) != std::string::npos; at = end + 1) {
        // Each row starts with its sample's number, and stoul stops at the comma after it.
        if (written.count(std::uint32_t(std::stoul(all_rows.substr(at))))) rows += all_rows.substr(at, end + 1 - at);
    }
    EXPECT_EQ(read_file(s / "rows.csv"), rows);
    std::vector<std::string> expected = {"err", "rows.csv"};
    // The range covers both the older files and the last sample kept, whichever reaches further,
    // so that each name that may be in the folder is visited once.
    for (std::uint32_t k = 0; k < 2000 || k <= last; ++k) {
        const std::string name = "s_" + std::to_string(k) + ".txt";
        if (written.count(k)) {
            // A kept sample is complete and equal to the whole run's; a file cut short by the
            // signal would fail here.
            EXPECT_EQ(read_file(s / name), read_file(whole / name)) << name;
        } else if (k >= 1000 && k < 2000) {
            EXPECT_EQ(read_file(s / name), "old\n") << name;
        }
        if (written.count(k) || (k >= 1000 && k < 2000)) expected.push_back(name);
    }
    // The names are gathered by number but compared in the order of text, where s_10.txt comes
    // before s_2.txt.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s.names(), expected);

    // SIGKILL: no end of its own, the temporary files of the samples being
    // written at that moment left, at most one a thread.
    const scratch killed("swaps_killed");
    // 3000 nodes and 30000 edges make the files large enough for the kill to fall while some are
    // being written. It is sent once 40 names are in the folder, and nothing can be tidied after
    // it.
    run_program("{ " + program_env + program_path("edge_swaps") + " --nodes 3000 --edges 30000 --swaps 1000 --seed 2 " +
                "--samples 100000 --threads 4 --output " + (killed / "s_{}.txt") + " 2>/dev/null & p=$!; " +
                "for t in $(seq 3000); do [ $(ls " + killed.dir + " | wc -l) -ge 40 ] && break; sleep 0.01; done; kill -KILL $p; wait $p; }");
    std::size_t temporary = 0;
    // A temporary file is known by text after its final name, ".txt." followed by more. Four
    // threads write at most one each, hence the limit of 4 below.
    for (const std::string& name : killed.names()) temporary += name.find(".txt.") != std::string::npos;
    EXPECT_LE(temporary, 4u);

    // A sample whose output fails (a full device behind a symlink) stops the
    // run on one thread with the samples before it in place.
    if (access("/dev/full", W_OK) != 0) return;
    const scratch full("swaps_full");
    // /dev/full takes an open but fails each write with "No space left on device", so sample 3's
    // output can be opened and fails once edges are written.
    symlink("/dev/full", (full / "s_3.txt").c_str());
    const program_result failed = run_built("edge_swaps", run + "--samples 8 --threads 1 --output " + (full / "s_{}.txt") +
                                                              " --statistics-out " + (full / "rows.csv"));
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.err, testing::EndsWith("\nedge_swaps: cannot write " + (full / "s_3.txt") +
                                              ": No space left on device; samples 0-2 of 8 were written to " +
                                              (full / "s_{}.txt") + "; " + (full / "rows.csv") +
                                              " holds the rows of those samples\n"));
    // s_3.txt is still the link made above, samples 4 to 7 have no file, and no temporary one is
    // left.
    EXPECT_EQ(full.names(), (std::vector<std::string>{"rows.csv", "s_0.txt", "s_1.txt", "s_2.txt", "s_3.txt"}));
    const std::string kept_rows = read_file(full / "rows.csv");
    // On one thread the samples end in order, so the rows kept are a plain prefix of the whole
    // run's.
    EXPECT_EQ(kept_rows, all_rows.substr(0, kept_rows.size()));
    // Four lines are the header and the rows of samples 0, 1 and 2.
    EXPECT_EQ(std::count(kept_rows.begin(), kept_rows.end(), '\n'), 4);
}

// The disk a run's files take, said before a run of more than 4 GB (before
// compression for a compressed name, which is never refused) and refused
// when it is more than the file system has free.
TEST(SwapProgram, SaysTheDiskTheSamplesTakeAndRefusesWhatCannotFit) {
    const scratch s("swaps_disk");
    const std::string graph = "--nodes 100000 --edges 1000000 --seed 1 --swaps 0 ";
    // One sample is written first to learn how large a file is; the samples of one run have the
    // same number of edges and labels of the same lengths, so it is a fair measure for the rest.
    ASSERT_EQ(run_built("edge_swaps", graph + "--output " + (s / "one.txt")).status, 0);
    const double each = double(read_file(s / "one.txt").size());
    struct statvfs v;
    ASSERT_EQ(statvfs(s.dir.c_str(), &v), 0);
    // f_bavail counts the blocks a user without privileges may still take, in units of f_frsize.
    const double free = double(v.f_bavail) * double(v.f_frsize);
    // Enough samples to pass both marks: 4.5e9 bytes is above the 4 GB from which the size is
    // said, and 1.5 times the free room cannot fit. With files of 12 MB and 2 GB free this is
    // 4.5e9 / 12e6 + 1 = 376 samples.
    const std::uint64_t samples = std::uint64_t(std::max(4.5e9, 1.5 * free) / each) + 1;
    // 10000000 is the most that --samples takes, so on a file system with more room than that the
    // refusal cannot be brought about.
    if (samples > 10000000) GTEST_SKIP() << "the file system has more room than 10000000 samples take";
    const std::string many = graph + "--samples " + std::to_string(samples) + " --threads 1 --output ";
    // The total is matched as a pattern because its rounding and its unit depend on the free room
    // of the machine that runs the test.
    const std::string take = "the " + std::to_string(samples) + " samples' files take [0-9.]+ [GT]B";
    const program_result refused = run_built("edge_swaps", many + (s / "s_{}.txt"));
    // The size is said as a note and then again as the refusal, and nothing but the file measured
    // above is in the folder: the run stops before the first sample.
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, testing::MatchesRegex("output: " + take + " \\([0-9.]+ MB each\\)\n"
                                                   "edge_swaps: " + take + " \\([0-9.]+ MB each\\), more than the [0-9.]+ [kMGT]?B "
                                                   "free on the file system of " + s.dir + "\n"));
    EXPECT_EQ(s.names(), std::vector<std::string>{"one.txt"});
    // Compressed: said, and the run goes on (to sample 1's FIFO, where it is stopped).
    mkfifo((s / "s_1.txt.gz").c_str(), 0644);
    // How far the edges compress is not known beforehand, so the run is allowed to start. The FIFO
    // at sample 1 holds it on its single thread until the signal, before it can fill the disk.
    const program_result compressed = run_program(
        "{ " + program_env + program_path("edge_swaps") + " " + many + (s / "s_{}.txt.gz") + " 2>" + (s / "err") +
        " & p=$!; for t in $(seq 3000); do grep -q waiting " + (s / "err") + " && break; sleep 0.01; done; kill -TERM $p; wait $p; }");
    EXPECT_EQ(compressed.status, 128 + SIGTERM);
    // The size is that of the plain text, and the words "before compression" have to say so.
    EXPECT_THAT("\n" + read_file(s / "err"), testing::ContainsRegex("\noutput: " + take + " before compression \\([0-9.]+ MB each\\)\n"));
}

// Under an address-space or a data limit, the memory limit is what it
// leaves, said in the JSON line and in a refusal.
TEST(SwapProgram, TheMemoryLimitIsWhatTheProcesssLimitsLeave) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps far more than an address-space limit leaves";
#endif
    // A quarter of what this process may use, in the KiB that ulimit takes, so that the limit set
    // here is certain to be the tighter one.
    const std::uint64_t kib = common::graph_memory_limit() / 4 / 1024;
    // -v limits the whole address space and -d the data segment. Each must be recognised by itself
    // and named with its own option and number.
    for (const std::string& limit : {std::string("-v"), std::string("-d")}) {
        SCOPED_TRACE(limit);
        const std::string ulimit = "ulimit " + limit + " " + std::to_string(kib) + "; ";
        const std::string from = std::string(limit == "-v" ? "what the address-space limit" : "what the data limit") +
                                 ", ulimit " + limit + " " + std::to_string(kib) + ", leaves";
        const program_result r = run_program(ulimit + no_calibration + program_path("edge_swaps") + " --nodes 100 --edges 300 --swaps 0 --json");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, testing::HasSubstr("\"memory_limit_from\": \"" + from + "\""));
        const std::size_t at = r.out.find("\"memory_limit\": ");
        ASSERT_NE(at, std::string::npos);
        // The key with its quotes, colon and blank is 16 characters long, and the number follows
        // it.
        const std::uint64_t bytes = std::stoull(r.out.substr(at + 16));
        // The limit must be below the whole, since the running program already takes a part of it,
        // and above half, or the estimate would turn away graphs that fit.
        EXPECT_LT(bytes, kib * 1024);
        EXPECT_GT(bytes, kib * 1024 / 2);
        // A bit matrix of 8 times the limit, refused by its name.
        const std::uint64_t n = std::uint64_t(std::sqrt(double(kib) * 1024 * 8 * 8));
        // n comes from the size of a bit matrix, n * n / 8 bytes: with n * n = limit * 8 * 8 that
        // is 8 times the limit, one 8 for the bits in a byte and one for the excess.
        const program_result big = run_program(ulimit + no_calibration + program_path("edge_swaps") + " --graph graph_bitmatrix --nodes " +
                                               std::to_string(n) + " --edges 100");
        EXPECT_EQ(big.status, 1);
        // The bytes allowed must be the very number that the JSON line of the first run gave, so
        // the report and the refusal draw on one calculation.
        EXPECT_THAT(big.err, testing::MatchesRegex("edge_swaps: graph_bitmatrix on [0-9]+ nodes and 100 edges needs [0-9]+ "
                                                   "bytes \\([0-9]+ for the representation\\), more than the " +
                                                   std::to_string(bytes) + " bytes allowed \\(" + from + "\\)\n"));
    }
}

}  // namespace

// A study's rows are the same on 1 and 16 threads and with the progress shown
// (which runs the chains in chunks); its samples go to one stream in sample
// order; a statistic that does not vary, or is not defined, says so.
TEST(SwapProgram, AStudyIsTheSameOnAnyThreadsAndStreamsItsSamplesInOrder) {
    const scratch s("swaps_study");
    // Four statistics over 20 samples, shared by the runs below, which differ in threads, progress
    // and where the samples go, none of which may change a row.
    const std::string run = "--nodes 300 --edges 2000 --seed 4 --swaps 20000 --samples 20 "
                            "--statistics triangles,transitivity,assortativity,squares ";
    // The reference: one thread, with each sample in a file of its own, which the comparison with
    // the single stream uses again.
    const program_result one = run_built("edge_swaps", run + "--threads 1 --per-sample --statistics-out " + (s / "one.csv") +
                                                           " --output " + (s / "one_{}.txt"));
    ASSERT_EQ(one.status, 0) << one.err;
    // The summary first (a value's line and its table's), then a line a
    // sample, asked for, naming its file.
    EXPECT_THAT(one.out, testing::MatchesRegex("(.|\n)*\nstatistics: [^\n]*\n(  [^\n]*\n    [^\n]*\n){4}sample 0: [^\n]*\n(.|\n)*"
                                               "\nsample 19: [^\n]*, " + s / "one_19.txt\n"));
    // More threads than the samples divide evenly among, and the progress shown, so the chains are
    // both spread out and cut into chunks, and the rows must still be the same.
    const program_result many = run_built("edge_swaps", run + "--threads 16 --progress --statistics-out " + (s / "many.csv"));
    ASSERT_EQ(many.status, 0) << many.err;
    const std::string rows = read_file(s / "one.csv");
    EXPECT_EQ(read_file(s / "many.csv"), rows);
    EXPECT_EQ(rows.substr(0, rows.find('\n')), "sample,triangles,transitivity,assortativity,squares");
    // 21 lines are the header and one row for each of the 20 samples.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 21);
    EXPECT_THAT(one.out, testing::HasSubstr("\nstatistics: the observed graph against 20 samples"));
    // The progress must end at the full count and with a line break, so that what is printed after
    // it starts on a new line.
    EXPECT_THAT(many.err, testing::AllOf(testing::HasSubstr("progress: 20 of 20 samples, "), testing::EndsWith("\n")));

    const program_result stream = run_built("edge_swaps", run + "--threads 4 --output -");
    ASSERT_EQ(stream.status, 0) << stream.err;
    std::string expected;
    // In the stream each sample is preceded by a comment with its number, which an edge list's
    // reader passes over, and is otherwise the file that the first run wrote.
    for (int k = 0; k < 20; ++k) expected += "# sample " + std::to_string(k) + "\n" + read_file(s / ("one_" + std::to_string(k) + ".txt"));
    EXPECT_EQ(stream.out, expected);
    EXPECT_THAT(stream.err, testing::HasSubstr("\n  squares: observed "));
    // Two streams of different kinds cannot share standard output, and the refusal is the whole of
    // standard error.
    const program_result both = run_built("edge_swaps", run + "--output - --statistics-out -");
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err, "edge_swaps: --output - and --statistics-out - would both write to standard output: give one a file\n");

    std::string cubic;
    // Twenty nodes of degree 3. When all degrees are equal their variance is 0 and the correlation
    // that assortativity measures has no value.
    for (int v = 0; v < 20; ++v) cubic += "3\n";
    write_file(s / "cubic.txt", cubic);
    // With 600 edges on 50 nodes the samples are expected to be connected, so the largest
    // component is 50 each time: the spread is 0 and z would be 0 / 0. With one sample there is no
    // spread at all, which has to be told apart from a spread of 0.
    const struct {
        std::string args, summary, text;
    } constant[] = {
        {"--nodes 50 --edges 600 --samples 5 --statistics largest_component",
         "\"largest_component\": {\"observed\": 50, \"mean\": 50, \"sd\": 0, \"z\": null, \"p\": 1, \"note\": \"does not vary "
         "over the samples\"}",
         "  largest_component: observed 50, every sample 50: does not vary over the samples, p 1\n"},
        {"--degrees " + (s / "cubic.txt") + " --samples 5 --statistics assortativity",
         "\"assortativity\": {\"observed\": null, \"mean\": null, \"sd\": null, \"z\": null, \"p\": null, \"note\": \"not "
         "defined on this graph or a sample\"}",
         "  assortativity: observed nan, not defined on this graph or a sample\n"},
        // One sample has a value, and no spread: neither "does not vary" nor a z.
        {"--nodes 50 --edges 600 --samples 1 --statistics largest_component",
         "\"largest_component\": {\"observed\": 50, \"mean\": 50, \"sd\": null, \"z\": null, \"p\": 1, \"note\": \"the spread "
         "(sd, z) is undefined with one sample; give --samples 2 or more\"}",
         "  largest_component: observed 50, its one sample 50: the spread (sd, z) is undefined with one sample; give "
         "--samples 2 or more, p 1\n"},
    };
    for (const auto& c : constant) {
        const program_result r = run_built("edge_swaps", c.args + " --seed 1 --json");
        ASSERT_EQ(r.status, 0) << r.err;
        // The figures up to p, then the table's and the checks' (null where
        // nothing varies), then the note.
        const std::size_t note = c.summary.find(", \"note\"");
        // The expected summary is cut at its note, because the JSON has further figures between p
        // and the note: the part before is looked for here and the part from the note on below.
        EXPECT_THAT(r.out, testing::HasSubstr("\"statistics\": {" + c.summary.substr(0, note) + ", ")) << c.args;
        EXPECT_THAT(r.out, testing::HasSubstr("\"first_z\": null" + c.summary.substr(note) + "}}\n")) << c.args;
        // The same run as text: the line has to be the end of the report, so nothing may follow it
        // for a statistic that does not vary.
        EXPECT_THAT(run_built("edge_swaps", c.args + " --seed 1").out, testing::EndsWith(c.text)) << c.args;
    }
}

// ---- null models beyond the degrees ----

// A graph's edges by label, as a file of the program's reads them back.
struct labelled_graph {
    std::set<std::pair<std::string, std::string>> pairs;  // undirected: the smaller label first
    // For a digraph this is the sum of in- and out-degree, since read_labelled counts both ends of
    // each pair.
    std::map<std::string, int> degree;
};

// Reads the file with the program's own reader, called in the test itself. The kind has to be
// given for a digraph, because an edge list does not say it.
labelled_graph read_labelled(const std::string& path, bool directed) {
    graph_input g;
    read_options r;
    if (directed) r.kind = chain_kind::directed;
    EXPECT_EQ(read_graph(path.c_str(), r, g), "") << path;
    labelled_graph l;
    // A graph without labels is named by its node numbers, so both cases can be compared as text.
    auto name = [&](std::uint32_t v) { return g.labels.empty() ? std::to_string(v) : std::string(g.labels[v]); };
    for (const edge& p : g.edges) {
        std::string a = name(p.a), b = name(p.b);
        // Undirected pairs are put in the order of their text, so the lookups below must write
        // them that way as well; a digraph's pairs keep their direction.
        if (!directed && b < a) std::swap(a, b);
        l.pairs.insert({a, b});
        ++l.degree[a], ++l.degree[b];
    }
    return l;
}

bool connected_labels(const labelled_graph& g) {
    std::map<std::string, std::vector<std::string>> next;
    // The neighbours are built from the edges, so a node without one is unknown here and does not
    // count against the graph. There must be at least one edge, as the search starts from the
    // first entry.
    for (const auto& [a, b] : g.pairs) next[a].push_back(b), next[b].push_back(a);
    std::set<std::string> seen = {next.begin()->first};
    std::vector<std::string> todo = {next.begin()->first};
    while (!todo.empty()) {
        const std::string v = todo.back();
        todo.pop_back();
        for (const std::string& w : next[v]) {
            // insert tells whether the label is new, so each node enters the list once and the
            // search ends even on cycles.
            if (seen.insert(w).second) todo.push_back(w);
        }
    }
    // Connected means that the nodes reached are as many as the nodes that have an edge.
    return seen.size() == next.size();
}

// The program's samples, read back by label: each keeps the degrees, the
// edges between the blocks, the fixed pairs, none of the forbidden ones and
// stays connected; a digraph's keep every node's mutual degree.
TEST(SwapProgram, NullModelsKeepWhatTheyAreAskedToKeep) {
    const scratch s("swaps_null_models");
    // A ring of 60 labelled nodes with chords and pendant leaves: connected,
    // with nodes of degree 1 (the isolation test runs).
    std::string ring, blocks = "# node block\n";
    for (int v = 0; v < 60; ++v) {
        // The ring has 60 edges, each third node adds a chord, 20 in all, and each fifth a leaf,
        // 12 in all: 92 edges, which is where the 10E = 920 trials of the expected note come from.
        ring += "n" + std::to_string(v) + " n" + std::to_string((v + 1) % 60) + "\n";
        if (v % 3 == 0) ring += "n" + std::to_string(v) + " n" + std::to_string((v + 17) % 60) + "\n";
        if (v % 5 == 0) ring += "n" + std::to_string(v) + " leaf" + std::to_string(v) + "\n";
        // Nodes 0 to 29 are left and the rest right, and a leaf goes with the node it hangs on.
        // The ring and some chords cross between the blocks, so there are edges of each kind to
        // keep.
        blocks += "n" + std::to_string(v) + "," + (v < 30 ? "left" : "right") + "\n";
        if (v % 5 == 0) blocks += "leaf" + std::to_string(v) + "," + (v < 30 ? "left" : "right") + "\n";
    }
    blocks += "stranger,left\n";
    write_file(s / "ring.txt", ring);
    write_file(s / "blocks.csv", blocks);
    // An edge of the ring and a chord, both in the input, as a fixed pair has to be; the forbidden
    // pairs of the next file are absent from it for the same reason.
    write_file(s / "fixed.txt", "n0 n1\nn3 n20\n");
    write_file(s / "forbidden.txt", "n0 n2\nn4 n9\nleaf5 n6\n");
    // All the limits at once, since a swap has to pass each of them and one check could otherwise
    // hide that another is not made.
    const program_result r = run_built("edge_swaps", "--input " + (s / "ring.txt") + " --connected --blocks " + (s / "blocks.csv") +
                                                         " --fixed " + (s / "fixed.txt") + " --forbidden " + (s / "forbidden.txt") +
                                                         " --samples 8 --seed 3 --output " + (s / "null_{}.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    // A study's default, --swaps auto, does not take --connected: said once.
    const std::string independent = "swaps: --connected takes independent chains, not --swaps auto: each sample its own "
                                    "chain of 10E = 920 trials (--swaps S for more)\n";
    EXPECT_THAT(r.err, testing::HasSubstr(independent));
    // The first place where the note is found is also the last, so it is printed once and not for
    // each of the eight samples.
    EXPECT_EQ(r.err.find(independent), r.err.rfind(independent));
    EXPECT_THAT(r.err, testing::HasSubstr("blocks: 1 line of " + (s / "blocks.csv") + " names no node of the input, passed over (the first, line 74: \"stranger\")"));
    EXPECT_THAT(r.out, testing::HasSubstr("null model: degrees, edges between blocks, 2 fixed pairs, 3 forbidden pairs, connected"));
    EXPECT_THAT(r.out, testing::HasSubstr("rejected, edges between blocks: "));
    const labelled_graph input = read_labelled(s / "ring.txt", false);
    // The number follows "n" or "leaf", so 1 or 4 characters are skipped; leaf25 belongs to 25 and
    // so to the left block.
    auto side = [](const std::string& label) { return std::stoi(label.substr(label[0] == 'n' ? 1 : 4)) < 30; };
    auto between = [&](const labelled_graph& g) {
        std::map<std::pair<bool, bool>, int> m;
        // minmax makes left-right and right-left one key. It returns references to the two
        // temporaries, which live to the end of this expression, where the key copies them; its
        // result must not be kept in a variable.
        for (const auto& [a, b] : g.pairs) ++m[std::minmax(side(a), side(b))];
        return m;
    };
    for (int k = 0; k < 8; ++k) {
        const labelled_graph sample = read_labelled(s / ("null_" + std::to_string(k) + ".txt"), false);
        EXPECT_EQ(sample.degree, input.degree) << k;
        // The sample has to differ from the input, or a chain in which each swap was rejected
        // would pass all the checks around this one.
        EXPECT_NE(sample.pairs, input.pairs) << k;
        EXPECT_EQ(between(sample), between(input)) << k;
        // The pair is looked up as n20 and n3 because the order is that of text, where "n20" comes
        // before "n3".
        EXPECT_TRUE(sample.pairs.count({"n0", "n1"}) && sample.pairs.count({"n20", "n3"})) << k;
        EXPECT_FALSE(sample.pairs.count({"n0", "n2"}) || sample.pairs.count({"n4", "n9"}) || sample.pairs.count({"leaf5", "n6"})) << k;
        EXPECT_TRUE(connected_labels(sample)) << k;
    }
    // A digraph's mutual pairs: each node's in-, out- and mutual degree.
    std::string arcs;
    for (int v = 0; v < 40; ++v) {
        // Each node has an arc to the next one and one to 7v + 3. No loop can come of the second,
        // as 7v + 3 and v differ by 6v + 3, an odd number, and 40 is even.
        arcs += std::to_string(v) + " " + std::to_string((v + 1) % 40) + "\n" + std::to_string(v) + " " + std::to_string((v * 7 + 3) % 40) + "\n";
        // The turned arcs make 10 mutual pairs. The arcs to 7v + 3 add 2 with the ring (5 with 6,
        // 25 with 26) and 4 among themselves (2 with 17, 7 with 12, 22 with 37, 27 with 32), which
        // gives the 16 of the report below.
        if (v % 4 == 0) arcs += std::to_string((v + 1) % 40) + " " + std::to_string(v) + "\n";
    }
    write_file(s / "arcs.txt", arcs);
    auto mutual = [](const labelled_graph& g) {
        std::map<std::string, int> m;
        // For each arc a to b the count is 1 if b to a is there too, so m[a] is the number of a's
        // mutual neighbours; a node with outgoing arcs but no mutual one is kept with 0.
        for (const auto& [a, b] : g.pairs) m[a] += g.pairs.count({b, a});
        return m;
    };
    const program_result d = run_built("edge_swaps", "--directed --keep-mutual --input " + (s / "arcs.txt") +
                                                         " --statistics reciprocity --samples 6 --seed 4 --output " + (s / "arc_{}.txt"));
    ASSERT_EQ(d.status, 0) << d.err;
    // The number of mutual pairs is what the null model holds fixed, so this statistic cannot
    // vary, and the report has to say so instead of giving a z.
    EXPECT_THAT(d.out, testing::HasSubstr("reciprocity.pairs: observed 16, every sample 16: does not vary"));
    const labelled_graph observed = read_labelled(s / "arcs.txt", true);
    for (int k = 0; k < 6; ++k) {
        const labelled_graph sample = read_labelled(s / ("arc_" + std::to_string(k) + ".txt"), true);
        // The degrees compared are in and out added together, and the mutual ones are checked node
        // by node on the next line.
        EXPECT_EQ(sample.degree, observed.degree) << k;
        EXPECT_EQ(mutual(sample), mutual(observed)) << k;
        EXPECT_NE(sample.pairs, observed.pairs) << k;
    }
}

// Blocks from a GraphML node property, and what the null model refuses, a
// line each, before any chain runs.
TEST(SwapProgram, NullModelsTakeANodePropertyAndRefuseWhatCannotRun) {
    const scratch s("swaps_null_refused");
    // Writes a file into the scratch folder and returns its path, so that a row of the table can
    // make the file it names.
    auto file = [&](const std::string& name, const std::string& text) {
        write_file(s / name, text);
        return s / name;
    };
    // Nodes a, b and e are in club x, c and d in club y: two blocks, given by a property of the
    // nodes and not by a file.
    const std::string graphml = file("club.graphml",
                                     "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                                     "<key id=\"c\" for=\"node\" attr.name=\"club\" attr.type=\"string\"/>"
                                     "<graph edgedefault=\"undirected\">"
                                     "<node id=\"a\"><data key=\"c\">x</data></node><node id=\"b\"><data key=\"c\">x</data></node>"
                                     "<node id=\"c\"><data key=\"c\">y</data></node><node id=\"d\"><data key=\"c\">y</data></node>"
                                     "<node id=\"e\"><data key=\"c\">x</data></node>"
                                     "<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"c\"/><edge source=\"c\" target=\"d\"/>"
                                     "<edge source=\"d\" target=\"e\"/><edge source=\"e\" target=\"a\"/><edge source=\"a\" target=\"c\"/>"
                                     "</graph></graphml>\n");
    const program_result ok = run_built("edge_swaps", "--input " + graphml + " --blocks club --seed 1 --json");
    // The note has to say where the blocks came from, because the same option also takes a file's
    // name.
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_THAT(ok.err, testing::HasSubstr("blocks: 2 blocks from the node property club"));
    EXPECT_THAT(ok.out, testing::HasSubstr("\"null_model\": \"degrees, edges between blocks\""));
    EXPECT_THAT(ok.out, testing::HasSubstr("\"rejected_blocks\": "));
    // A ring of four and a triangle, not joined: 7 nodes and 7 edges, whose largest component has
    // 4, the figures in the refusals of --connected and of the fixed pairs.
    const std::string ring = file("ring.txt", "a b\nb c\nc d\nd a\ne f\nf g\ng e\n");
    // A file with the same name as the property club. It gives a block to node a alone, so a
    // refusal that names node b shows that the file was read, as its full path asks.
    file("club", "a x\n");
    // Each refusal names the option, the file and, where there is one, the line or the pair. Later
    // rows use the files of earlier ones again, so the order of the rows matters to a reader,
    // though all files exist before the first run.
    const struct {
        std::string args, err;
    } cases[] = {
        {"--input " + ring + " --connected",
         "--connected keeps a connected graph connected, and the input is not: its largest component has 4 of its 7 nodes"},
        {"--input " + ring + " --fixed " + file("not_edge.txt", "a c\n"),
         "--fixed " + (s / "not_edge.txt") + ": the pair a c is no edge of the input: a sample keeps only what the input holds"},
        {"--input " + ring + " --fixed " + file("unknown.txt", "a zz\n"),
         "--fixed " + (s / "unknown.txt") + ": the pair a zz: no node labelled \"zz\" in the input"},
        {"--input " + ring + " --forbidden " + file("present.txt", "b a\n"),
         "the input holds the forbidden pair a b: no sample could be without it"},
        {"--input " + ring + " --fixed " + file("all.txt", "a b\nb c\nc d\nd a\ne f\nf g\n"),
         "a swap needs two edges that are not fixed, and 6 of the 7 are"},
        {"--input " + ring + " --blocks " + file("short.txt", "a 1\nb 1\nc 2\n"), "--blocks " + (s / "short.txt") + " gives no block to node \"d\""},
        {"--input " + ring + " --blocks " + file("twice.txt", "a 1\nb 1\nc 2\nd 2\ne 1\nf 1\ng 1\na 2\n"),
         "--blocks " + (s / "twice.txt") + ":8: node \"a\" is given a second block, \"2\""},
        {"--input " + ring + " --blocks " + file("three.txt", "a 1 2\n"), "--blocks: " + (s / "three.txt") + ":1: not a node and its value (two fields, \"label value\")"},
        {"--input " + ring + " --blocks " + (s / "missing.txt"),
         "--blocks: cannot read " + (s / "missing.txt") + ": No such file or directory (and the input has no node property of that name)"},
        {"--input " + graphml + " --blocks " + (s / "club"), "--blocks " + (s / "club") + " gives no block to node \"b\""},
        {"--input " + ring + " --keep-mutual", "--keep-mutual keeps a digraph's mutual pairs, and the input is undirected: give --directed for a directed edge list"},
        {"--nodes 20 --edges 40 --keep-mutual", "--keep-mutual keeps a digraph's mutual pairs: give --directed, or a directed --input"},
        {"--directed --input " + file("one_each.txt", "a b\nb a\nc a\n") + " --keep-mutual",
         "--keep-mutual swaps single arcs with single arcs and mutual pairs with mutual pairs, and the input has 1 single arcs and 1 mutual pairs to swap"},
        {"--input " + ring + " --blocks ''", "--blocks takes a file or a node property's name, got \"\""},
        {"--input " + ring + " --connected --samples 4 --swaps auto",
         "--connected takes --swaps S (independent chains, each sample the end of a window), not --swaps auto"},
        {"--input " + ring + " --connected --samples 4 --chains 2",
         "--connected takes --swaps S (independent chains, each sample the end of a window), not --chains"},
        {"--input " + ring + " --fixed " + file("malformed.txt", "a b\nc\n"),
         "--fixed: " + (s / "malformed.txt") + ":2: expected two node labels separated by blanks"},
        {"--input " + ring + " --forbidden " + file("stranger.txt", "a c\nzz b\n"),
         "--forbidden " + (s / "stranger.txt") + ": the pair zz b: no node labelled \"zz\" in the input"},
        {"--input " + ring + " --fixed " + (s / "present.txt") + " --forbidden " + (s / "present.txt"),
         "the pair b a is both fixed (" + (s / "present.txt") + ") and forbidden (" + (s / "present.txt") +
             "): no sample can keep it and lack it"},
        // A two-mode pair is side one's node first: reversed, its first line is no header.
        {"--bipartite --input " + file("sites.txt", "s1 t1\ns1 t2\ns2 t2\ns2 t3\ns3 t1\n") + " --fixed " +
             file("reversed.txt", "t1 s1\n"),
         "--fixed " + (s / "reversed.txt") +
             ": the pair t1 s1: no node of side one labelled \"t1\" in the input (a pair is side one's node first)"},
        {"--bipartite --input " + (s / "sites.txt") + " --keep-mutual",
         "--keep-mutual keeps a digraph's mutual pairs: give --directed, or a directed --input"},
    };
    for (const auto& c : cases) {
        const program_result r = run_built("edge_swaps", c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        // The refusal is compared as the end of standard error, since notes on the input may stand
        // before it.
        EXPECT_THAT(r.err, testing::EndsWith("edge_swaps: " + c.err + "\n")) << c.args;
    }
    // A name that is a node property and a file both is asked about.
    const program_result both =
        run_program("cd " + s.dir + " && " + program_env + program_path("edge_swaps") + " --input club.graphml --blocks club");
    // The cd makes the bare name club a file as well as a property of club.graphml. Neither
    // reading may be chosen silently, so the run is refused and the message shows how to ask for
    // the file.
    EXPECT_EQ(both.status, 1);
    EXPECT_THAT(both.err, testing::EndsWith("edge_swaps: --blocks club names both a node property of the input and a file: "
                                            "give ./club for the file, or rename it\n"));
}
