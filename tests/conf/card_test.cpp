// The files of a card and of its PVCs in a directory of our own: which files are the card's,
// what it prints, and what it says about the files it cannot take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "card.h"
#include "run_program.h"

namespace {

// A temporary directory that is removed again with everything in it.
class Folder {
  public:
    Folder() {
        char pattern[] = "/tmp/read-conf-test.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Folder() {
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }

  private:
    std::string path_;
};

struct Outcome {
    bool ok = false;
    std::string out;
    std::string err; // with the folder's path written DIR
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

Outcome read_folder(const std::string& dir, const char* card) {
    auto store = std::make_unique<Card>();
    Outcome outcome;
    const std::string err =
        captured([&](FILE* out) { outcome.ok = read_card(dir.c_str(), card, *store, out); });
    outcome.err = replace_all(err, dir, "DIR");
    if (outcome.ok) {
        outcome.out = captured([&](FILE* out) { print_card(out, *store); });
    }
    return outcome;
}

using Files = std::vector<std::pair<std::string, std::string>>;

struct FolderCase {
    const char* what;
    Files files;
    const char* out;      // null: the run fails
    const char* err = ""; // every message, in the order of the files (one faulty file at most
                          // among the PVCs, as the directory's order is the system's)
};

const char* const card_file = "IF_WAN_PHYSICAL=v35 clock int\nIF_WAN_PROTOCOL=fr lmi ansi\n";
const char* const card_records = "physical v35 clock int\nprotocol fr lmi ansi\n";

const FolderCase folder_cases[] = {
    {"the card alone", {{"hdlc0.conf", card_file}}, card_records},
    {"a card file without settings", {{"hdlc0.conf", "# nothing yet\n"}}, ""},
    {"empty values give records without words",
     {{"hdlc0.conf", "IF_WAN_PHYSICAL=\nIF_WAN_PROTOCOL=''\n"},
      {"fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=\n"}},
     "physical\nprotocol\npvc fr1\n"},
    {"PVCs sorted by name, the words joined",
     {{"hdlc0.conf", card_file},
      {"fr20.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=20\n"},
      {"br17.conf", "IF_WAN_MASTER=\"hdlc0\"\r\nIF_WAN_PVC='ether   17'\r\n"},
      {"fr16.conf", "IF_WAN_PVC=16\nIF_WAN_MASTER = hdlc0"}},
     "physical v35 clock int\nprotocol fr lmi ansi\npvc br17 ether 17\npvc fr16 16\npvc fr20 20\n"},
    {"other cards' files and PVCs are left alone",
     {{"hdlc0.conf", card_file},
      {"hdlc1.conf", "IF_WAN_PHYSICAL=x21\n"},
      {"fr1.conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_PVC=16\n"},
      {"fr2.conf", "IF_WAN_MASTER=hdlc1\n"},
      {"fr3.conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_PVC=16\nIF_WAN_PHYSICAL=v35\n"}},
     card_records},
    {"a PVC of another card with faults is not the card's business",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_PVC='16\nPATH=/tmp\n"}},
     card_records},
    {"files that are no PVC files",
     {{"hdlc0.conf", card_file},
      {".fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\n"},
      {"fr2.conf~", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=2\n"},
      {"notes.txt", "junk\n"},
      {".conf", "junk\n"}},
     card_records},
    {"no card file",
     {{"fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\n"}},
     nullptr,
     "DIR/hdlc0.conf: Unable to read: No such file or directory\n"},
    {"a fault in the card file",
     {{"hdlc0.conf", "IF_WAN_PHYSICAL=v35\nIF_WAN_PROTCOL=fr\n"}},
     nullptr,
     "DIR/hdlc0.conf:2: unknown key IF_WAN_PROTCOL\n"},
    {"the card file is a PVC's file",
     {{"hdlc0.conf", "IF_WAN_PHYSICAL=v35\nIF_WAN_MASTER=hdlc1\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/hdlc0.conf:2: IF_WAN_MASTER in a card's own file: this is a PVC's file, and a PVC "
     "is made by its card's unit\n"},
    {"the card file holds a DLCI",
     {{"hdlc0.conf", "IF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/hdlc0.conf:1: IF_WAN_PVC in a card's own file: this is a PVC's file, and a PVC is "
     "made by its card's unit\n"},
    {"a PVC without its DLCI",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=hdlc0\n"}},
     nullptr,
     "DIR/fr1.conf: IF_WAN_MASTER without IF_WAN_PVC\n"},
    {"a DLCI without its card",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "# IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\n"}},
     nullptr,
     "DIR/fr1.conf:2: IF_WAN_PVC without IF_WAN_MASTER, which names the card\n"},
    {"a PVC with a card's setting",
     {{"hdlc0.conf", card_file},
      {"fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\nIF_WAN_PROTOCOL=fr\n"}},
     nullptr,
     "DIR/fr1.conf:3: IF_WAN_PROTOCOL in a PVC's file: a card's setting\n"},
    {"a master of two words",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=hdlc0 hdlc1\nIF_WAN_PVC=1\n"}},
     nullptr,
     "DIR/fr1.conf:1: IF_WAN_MASTER is not one word\n"},
    {"an empty master",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=\nIF_WAN_PVC=1\n"}},
     nullptr,
     "DIR/fr1.conf:1: IF_WAN_MASTER is not one word\n"},
    {"a misspelt master might be the card's",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MATER=hdlc0\nIF_WAN_PVC=1\n"}},
     nullptr,
     "DIR/fr1.conf:1: unknown key IF_WAN_MATER\n"},
    {"a fault in the card's PVC",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\\ 2\n"}},
     nullptr,
     "DIR/fr1.conf:2: a backslash inside a line: only one at the end of a line, joining the "
     "next, is read\n"},
    {"a master given twice is not clear",
     {{"hdlc0.conf", card_file},
      {"fr1.conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\n"}},
     nullptr,
     "DIR/fr1.conf:2: IF_WAN_MASTER given again, first on line 1\n"},
    {"another card's own file with a fault",
     {{"hdlc0.conf", card_file}, {"hdlc1.conf", "IF_WAN_PHYSICAL=x21\nIFACE=hdlc1\n"}},
     nullptr,
     "DIR/hdlc1.conf:2: unknown key IFACE\n"},
    {"a PVC name too long for an interface",
     {{"hdlc0.conf", card_file}, {"pvc-of-hdlc0-016.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/pvc-of-hdlc0-016.conf: no interface name: longer than 15 bytes\n"},
    {"a PVC name with a blank",
     {{"hdlc0.conf", card_file}, {"fr 16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/fr 16.conf: no interface name: it holds a blank\n"},
    {"a PVC name that Linux takes for a pattern",
     {{"hdlc0.conf", card_file}, {"fr%d.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/fr%d.conf: no interface name: it holds a percent sign, which Linux takes for a "
     "pattern\n"},
    {"a PVC name with a colon, which Linux takes for an alias",
     {{"hdlc0.conf", card_file}, {"fr:1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/fr:1.conf: no interface name: it holds a colon\n"},
    {"a control character in a file name stays out of the message",
     {{"hdlc0.conf", card_file}, {"fr\n16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/fr?16.conf: no interface name: it holds a control character\n"},
    {"a file too big",
     {{"hdlc0.conf", card_file}, {"fr1.conf", std::string(max_file_size + 1, '\n')}},
     nullptr,
     "DIR/fr1.conf: bigger than 65536 bytes\n"},
    {"a file just small enough",
     {{"hdlc0.conf", std::string(card_file) + std::string(max_file_size - 58, '\n')}},
     card_records},
    {"a card file too big",
     {{"hdlc0.conf", std::string(max_file_size + 1, '#')}},
     nullptr,
     "DIR/hdlc0.conf: bigger than 65536 bytes\n"},
    {"faults in both the card's file and a PVC's",
     {{"hdlc0.conf", "IF_WAN_PHYSICAL=\"v35\n"}, {"fr1.conf", "IF_WAN_MASTER=hdlc0\n"}},
     nullptr,
     "DIR/hdlc0.conf:1: a quote that is not closed on its line\n"
     "DIR/fr1.conf: IF_WAN_MASTER without IF_WAN_PVC\n"},
};

TEST(ReadCard, Folders) {
    for (const FolderCase& c : folder_cases) {
        Folder folder;
        for (const auto& [name, text] : c.files) {
            folder.write(name, text);
        }
        const Outcome outcome = read_folder(folder.path(), "hdlc0");
        EXPECT_EQ(outcome.ok, c.out != nullptr) << c.what;
        EXPECT_EQ(outcome.out, c.out != nullptr ? c.out : "") << c.what;
        EXPECT_EQ(outcome.err, c.err) << c.what;
    }
}

TEST(ReadCard, EntriesThatAreNotRegularFiles) {
    Folder folder;
    folder.write("hdlc0.conf", card_file);
    folder.write("fr-file", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n");
    ASSERT_EQ(symlink("fr-file", (folder.path() + "/fr16.conf").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder.path() + "/gone.conf").c_str()), 0);
    ASSERT_EQ(mkdir((folder.path() + "/dir.conf").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder.path() + "/fifo.conf").c_str(), 0644), 0);
    Outcome outcome = read_folder(folder.path(), "hdlc0");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out, std::string(card_records) + "pvc fr16 16\n");

    Folder card_dir;
    ASSERT_EQ(mkdir((card_dir.path() + "/hdlc0.conf").c_str(), 0755), 0);
    outcome = read_folder(card_dir.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "DIR/hdlc0.conf: not a regular file\n");
}

// read_folder as a user that the permissions hold back: as root, in a child process that
// has become nobody.
Outcome read_folder_unprivileged(const std::string& dir, const char* card) {
    if (geteuid() != 0) {
        return read_folder(dir, card);
    }
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        const Outcome outcome = read_folder(dir, card);
        const std::string report = (outcome.ok ? "1" : "0") + outcome.err;
        _exit(write(pipe_fds[1], report.data(), report.size()) ==
                      static_cast<ssize_t>(report.size())
                  ? 0
                  : 2);
    }
    close(pipe_fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not run";
    Outcome outcome;
    outcome.ok = report.starts_with("1");
    outcome.err = report.empty() ? "" : report.substr(1);
    return outcome;
}

TEST(ReadCard, UnreadableFiles) {
    Folder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    folder.write("hdlc0.conf", card_file);
    folder.write("fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n");
    ASSERT_EQ(chmod((folder.path() + "/fr1.conf").c_str(), 0), 0);
    Outcome outcome = read_folder_unprivileged(folder.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "DIR/fr1.conf: Unable to read: Permission denied\n");

    ASSERT_EQ(chmod(folder.path().c_str(), 0), 0);
    outcome = read_folder_unprivileged(folder.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "DIR: Unable to open: Permission denied\n");
}

TEST(ReadCard, MissingFolderAndBadCardNames) {
    Outcome outcome = read_folder("/nonexistent/wantools", "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "DIR: Unable to open: No such file or directory\n");

    Folder folder;
    folder.write("hdlc0.conf", card_file);
    for (const char* card : {"", "../hdlc0", "hdlc0 x", "abcdefghijklmnop"}) {
        outcome = read_folder(folder.path(), card);
        EXPECT_FALSE(outcome.ok) << card;
        EXPECT_TRUE(outcome.err.starts_with("read-conf: the card's name is no interface name: "))
            << outcome.err;
    }
}

TEST(ReadCard, TooManyPvcFiles) {
    Folder folder;
    folder.write("hdlc0.conf", card_file);
    for (int i = 0; i < max_pvc_files; ++i) {
        folder.write("p" + std::to_string(i) + ".conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_PVC=1\n");
    }
    EXPECT_TRUE(read_folder(folder.path(), "hdlc0").ok);
    folder.write("last.conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_PVC=1\n");
    const Outcome outcome = read_folder(folder.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "DIR: more than 1024 PVC files\n");
}

TEST(ReadCard, PvcWordsBeyondTheStore) {
    // Files just under the size bound, with one long word each, until the store is full.
    Folder folder;
    folder.write("hdlc0.conf", card_file);
    const std::string word(max_file_size - 40, 'x');
    for (int i = 0; i < 3; ++i) {
        folder.write("p" + std::to_string(i) + ".conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=" + word);
    }
    const Outcome outcome = read_folder(folder.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "DIR: the PVCs of hdlc0 hold more than 65536 bytes of words\n");
}

// The program itself: the records on standard output, or the messages and status 1.
TEST(ReadConfProgram, StatusAndStreams) {
    Folder folder;
    folder.write("hdlc0.conf", card_file);
    folder.write("fr16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n");
    RunResult result = run_program("read-conf", {folder.path(), "hdlc0"}, {.enabled = false});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(card_records) + "pvc fr16 16\n");
    EXPECT_EQ(result.err, "");

    folder.write("fr17.conf", "IF_WAN_MASTER=hdlc0\n");
    result = run_program("read-conf", {folder.path(), "hdlc0"}, {.enabled = false});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, folder.path() + "/fr17.conf: IF_WAN_MASTER without IF_WAN_PVC\n");

    result = run_program("read-conf", {folder.path()}, {.enabled = false});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Usage: read-conf DIR CARD\n");

    std::filesystem::remove(folder.path() + "/fr17.conf");
    result = run_shell(program_path("read-conf") + " " + folder.path() + " hdlc0 >/dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "read-conf: Unable to write output: No space left on device\n");
}

} // namespace
