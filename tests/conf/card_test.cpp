// The files of a card and of its PVCs in a directory of our own: which files are the card's,
// what it prints, and what it says about the files it cannot take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "card.h"
#include "run_program.h"

namespace {

// A temporary directory that is removed again with everything in it.
class Folder {
  public:
    // mkdtemp replaces the X's in the local array with letters that make the name unused and
    // creates the directory with mode 0700. path_ keeps a copy, because the array ends with the
    // constructor.
    Folder() {
        char pattern[] = "/tmp/read-conf-test.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // The owner's rights come back first because UnreadableFiles leaves its folder with mode 0,
    // which an ordinary user could neither list nor empty. Files of mode 0 inside need no such
    // step: removing them asks only for rights on the folder.
    ~Folder() {
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }
    // Creates the file or replaces what it held. The stream is a temporary, so it is flushed and
    // closed by the end of the statement, and a read that follows sees the whole text. The name
    // goes into the path as it is, so a case can use a blank, a newline or a byte that is not
    // UTF-8.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }

  private:
    std::string path_;
};

// What one reading of a folder gave. A true ok does not mean an empty err, since warnings also
// land there; out is filled only when ok is true.
struct Outcome {
    bool ok = false;
    std::string out;
    std::string err; // with the folder's path written DIR
};

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position, and the
// loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Reads the card inside the test process, without starting read-conf, and puts each message on a
// line of its own. This function must stay above the constant card_records: further down, that
// name means the constant and hides the function called here.
Outcome read_folder(const std::string& dir, const char* card) {
    const CardRead read = read_card_in(dir, card);
    Outcome outcome;
    outcome.ok = read.ok;
    for (const Message& message : read.messages) {
        outcome.err += message.text + "\n";
    }
    // The folder's name differs from run to run, so the fixed word DIR takes its place and the
    // expected messages can be written out in full.
    outcome.err = replace_all(outcome.err, dir, "DIR");
    if (read.ok) {
        outcome.out = card_records(read.settings);
    }
    return outcome;
}

// The warning of a file that does not say plainly which card it is for.
std::string left_out(const std::string& place_and_why) {
    // The caller gives the text up to the reason, without semicolon or newline. The newline at the
    // end matches the one read_folder adds to each message, so several results can be joined into
    // one expected err.
    return place_and_why + "; the file does not say plainly which card it is for, and is left "
                           "out\n";
}

using Files = std::vector<std::pair<std::string, std::string>>;

// One folder and what reading it as hdlc0 must give. An empty out is not the same as null: it
// stands for a run that succeeds and has no records. Cases that leave err out expect complete
// silence, warnings included.
struct FolderCase {
    const char* what;
    Files files;
    const char* out;      // null: the run fails
    std::string err = ""; // every message: the card's file first, then the others by name
};

// These two lines are 30 + 28 = 58 bytes long. The case "a file just small enough" fills up with
// max_file_size - 58 newlines to reach the bound exactly, so a change of this text must change
// that number too.
const char* const card_file = "IF_WAN_PHYSICAL=v35 clock int\nIF_WAN_PROTOCOL=fr lmi ansi\n";
// What card_file alone yields. Tests append the PVC records to it, and
// AsManyPvcFilesAsTheCardCarries counts its two lines as a plain 2.
const char* const card_records = "physical v35 clock int\nprotocol fr lmi ansi\n";
// The same, with fr1.conf left out: a reload keeps a recorded fr1.
const char* const fr1_left_out = "physical v35 clock int\nprotocol fr lmi ansi\nleft-out fr1\n";

// A fault in a file known to be the card's fails the run; a file whose card is unclear is only
// left out, with a warning and a left-out record. DLCIs are compared as numbers within their kind:
// 16 and 016 clash, 16 and ether 16 do not, and "16 17", being no single number, may stand twice.
// Records sort by PVC name, so fr1 comes before fr1-x, although "fr1-x.conf" sorts before
// "fr1.conf" because '-' is less than '.'.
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
    {"a DLCI without its card is left out",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "# IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\n"}},
     fr1_left_out,
     left_out("DIR/fr1.conf:2: warning: IF_WAN_PVC without IF_WAN_MASTER, which names the "
              "card")},
    {"a PVC with a card's setting",
     {{"hdlc0.conf", card_file},
      {"fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\nIF_WAN_PROTOCOL=fr\n"}},
     nullptr,
     "DIR/fr1.conf:3: IF_WAN_PROTOCOL in a PVC's file: a card's setting\n"},
    {"a master of two words",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=hdlc0 hdlc1\nIF_WAN_PVC=1\n"}},
     fr1_left_out,
     left_out("DIR/fr1.conf:1: warning: IF_WAN_MASTER is not one word")},
    {"an empty master",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=\nIF_WAN_PVC=1\n"}},
     fr1_left_out,
     left_out("DIR/fr1.conf:1: warning: IF_WAN_MASTER is not one word")},
    {"a master that no interface can be called",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=../hdlc0\nIF_WAN_PVC=1\n"}},
     fr1_left_out,
     left_out("DIR/fr1.conf:1: warning: IF_WAN_MASTER names no interface: it holds a slash")},
    {"a misspelt master might be any card's",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MATER=hdlc0\nIF_WAN_PVC=1\n"}},
     fr1_left_out,
     left_out("DIR/fr1.conf:1: warning: unknown key IF_WAN_MATER")},
    {"a master line with a fault of its own is no master",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_PVC=1\nIF_WAN_MASTER='hdlc0\n"}},
     fr1_left_out,
     left_out("DIR/fr1.conf:2: warning: a quote that is not closed on its line")},
    {"a fault in the card's PVC",
     {{"hdlc0.conf", card_file}, {"fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\\ 2\n"}},
     nullptr,
     "DIR/fr1.conf:2: a backslash inside a line: only one at the end of a line, joining the "
     "next, is read\n"},
    {"a master given twice is not clear",
     {{"hdlc0.conf", card_file},
      {"fr1.conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\n"}},
     fr1_left_out,
     left_out("DIR/fr1.conf:2: warning: IF_WAN_MASTER given again, first on line 1")},
    {"another card's own file with a fault fails only that card",
     {{"hdlc0.conf", card_file},
      {"fr16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"},
      {"hdlc1.conf", "IF_WAN_PHYSCAL=x21\n"},
      {"fr17.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=ether 17\n"}},
     "physical v35 clock int\nprotocol fr lmi ansi\npvc fr16 16\npvc fr17 ether 17\n"
     "left-out hdlc1\n",
     left_out("DIR/hdlc1.conf:1: warning: unknown key IF_WAN_PHYSCAL")},
    {"warnings and faults in the order of the files' names",
     {{"hdlc0.conf", card_file},
      {"c.conf", "IF_WAN_MASTER=hdlc0\n"},
      {"a.conf", "IFACE=x\n"},
      {"d.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\nIF_WAN_PHYSICAL=v35\n"},
      {"b.conf", "IF_WAN_PVC=2\n"}},
     nullptr,
     left_out("DIR/a.conf:1: warning: unknown key IFACE") +
         left_out("DIR/b.conf:1: warning: IF_WAN_PVC without IF_WAN_MASTER, which names the "
                  "card") +
         "DIR/c.conf: IF_WAN_MASTER without IF_WAN_PVC\n"
         "DIR/d.conf:3: IF_WAN_PHYSICAL in a PVC's file: a card's setting\n"},
    {"PVCs sorted by their names, not their files' names",
     {{"hdlc0.conf", ""},
      {"fr1-x.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=2\n"},
      {"fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1\n"}},
     "pvc fr1 1\npvc fr1-x 2\n"},
    {"one DLCI in two files",
     {{"hdlc0.conf", card_file},
      {"fr16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"},
      {"fr99.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=016\n"}},
     nullptr,
     "DIR/fr99.conf:2: DLCI 16 is fr16 already, in DIR/fr16.conf\n"},
    {"one Ethernet DLCI in two files, and DLCI 0",
     {{"hdlc0.conf", card_file},
      {"br17.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=ether 17\n"},
      {"br18.conf", "IF_WAN_PVC='ether 0017'\nIF_WAN_MASTER=hdlc0\n"},
      {"x0.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=0\n"},
      {"x00.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=00\n"}},
     nullptr,
     "DIR/br18.conf:1: ether DLCI 17 is br17 already, in DIR/br17.conf\n"
     "DIR/x00.conf:2: DLCI 0 is x0 already, in DIR/x0.conf\n"},
    {"a DLCI of each kind, of two cards, or of words the hook refuses",
     {{"hdlc0.conf", card_file},
      {"br16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=ether 16\n"},
      {"fr16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"},
      {"other16.conf", "IF_WAN_MASTER=hdlc1\nIF_WAN_PVC=16\n"},
      {"x1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16 17\n"},
      {"x2.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16 17\n"}},
     "physical v35 clock int\nprotocol fr lmi ansi\npvc br16 ether 16\npvc fr16 16\n"
     "pvc x1 16 17\npvc x2 16 17\n"},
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
    {"a PVC name that is not UTF-8",
     {{"hdlc0.conf", card_file}, {"fr\xff.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/fr\xff.conf: no interface name: it is not UTF-8\n"},
    {"a control character in a file name stays out of the message",
     {{"hdlc0.conf", card_file}, {"fr\n16.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n"}},
     nullptr,
     "DIR/fr?16.conf: no interface name: it holds a control character\n"},
    {"a file too big to tell whose it is",
     {{"hdlc0.conf", card_file}, {"fr1.conf", std::string(max_file_size + 1, '\n')}},
     fr1_left_out,
     left_out("DIR/fr1.conf: warning: bigger than 65536 bytes")},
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

// Each case gets a new folder, so no file of one case reaches the next. The checks do not stop the
// loop, and c.what tells which case a failure belongs to.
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

// Symbolic links are followed, and the PVC takes the link's name: fr16, not fr-file, which lacks
// the .conf ending and so is no PVC file itself. The exact output also shows that the dangling
// link, the directory and the FIFO get no left-out record.
TEST(ReadCard, EntriesThatAreNotRegularFiles) {
    Folder folder;
    folder.write("hdlc0.conf", card_file);
    folder.write("fr-file", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n");
    // The target is relative, so it is looked up in the link's own directory, not in the one the
    // test runs in.
    ASSERT_EQ(symlink("fr-file", (folder.path() + "/fr16.conf").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder.path() + "/gone.conf").c_str()), 0);
    ASSERT_EQ(mkdir((folder.path() + "/dir.conf").c_str(), 0755), 0);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here; a reader
    // that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((folder.path() + "/fifo.conf").c_str(), 0644), 0);
    Outcome outcome = read_folder(folder.path(), "hdlc0");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out, std::string(card_records) + "pvc fr16 16\n");

    // A directory in the place of the card's own file is an error, while dir.conf above was passed
    // over: without its own file the card cannot be read.
    Folder card_dir;
    ASSERT_EQ(mkdir((card_dir.path() + "/hdlc0.conf").c_str(), 0755), 0);
    outcome = read_folder(card_dir.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "DIR/hdlc0.conf: not a regular file\n");
}

// read_folder as a user that the permissions hold back: as root, in a child process that
// has become nobody.
Outcome read_folder_unprivileged(const std::string& dir, const char* card) {
    // Permissions already hold for an ordinary user, so no child is needed. This path also returns
    // the records, which the child's path does not, so callers can rely only on ok and err.
    if (geteuid() != 0) {
        return read_folder(dir, card);
    }
    int pipe_fds[2];
    // EXPECT and not ASSERT, because googletest's fatal assertions return without a value and so
    // do not compile in a function that returns one.
    EXPECT_EQ(pipe(pipe_fds), 0);
    // Giving up root cannot be undone in the process that does it, and the test still needs its
    // rights afterwards to change modes and to remove the folder. So only a child gives them up.
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        // The group has to change first: once setuid has given up root, setgid would be refused.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            // _exit ends the child on the spot. A return would let it carry on with the remaining
            // tests as a second test process, and exit would flush copies of the parent's buffered
            // output.
            _exit(2);
        }
        const Outcome outcome = read_folder(dir, card);
        // One digit for ok, then the messages, for example "0DIR: Unable to open: Permission
        // denied". The records are not sent.
        const std::string report = (outcome.ok ? "1" : "0") + outcome.err;
        _exit(write(pipe_fds[1], report.data(), report.size()) ==
                      static_cast<ssize_t>(report.size())
                  ? 0
                  : 2);
    }
    // While the parent holds its own copy of the write end, read never reports the end of the
    // data, and the loop below would wait for ever after the child is gone.
    close(pipe_fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained. The other way round, a report larger than the pipe
    // holds would block the child in write and the parent here.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not run";
    Outcome outcome;
    outcome.ok = report.starts_with("1");
    // A child that failed before writing leaves the report empty, and substr(1) of an empty string
    // throws. Such a run counts as not ok, beside the failed check above.
    outcome.err = report.empty() ? "" : report.substr(1);
    return outcome;
}

TEST(ReadCard, UnreadableFiles) {
    Folder folder;
    // mkdtemp left the folder open to its owner alone. When the test runs as root, the child would
    // otherwise be stopped at the folder and never get to the files.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    folder.write("hdlc0.conf", card_file);
    folder.write("fr1.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16\n");
    ASSERT_EQ(chmod((folder.path() + "/fr1.conf").c_str(), 0), 0);
    Outcome outcome = read_folder_unprivileged(folder.path(), "hdlc0");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.err, left_out("DIR/fr1.conf: warning: Unable to read: Permission denied"));

    // Now the card's own file is unreadable too, which fails the run. The PVC files are still gone
    // through, so the warning about fr1.conf follows the error.
    ASSERT_EQ(chmod((folder.path() + "/hdlc0.conf").c_str(), 0), 0);
    outcome = read_folder_unprivileged(folder.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err,
              "DIR/hdlc0.conf: Unable to read: Permission denied\n" +
                  left_out("DIR/fr1.conf: warning: Unable to read: Permission denied"));

    // With the folder itself closed no file in it is reached, so the two earlier messages give way
    // to a single one about the folder.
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
    // An empty name, one with a slash that would lead out of the folder, one with a blank, and one
    // of 16 letters where 15 are allowed. The reason at the end differs from name to name, so only
    // the common beginning is compared.
    for (const char* card : {"", "../hdlc0", "hdlc0 x", "abcdefghijklmnop"}) {
        outcome = read_folder(folder.path(), card);
        EXPECT_FALSE(outcome.ok) << card;
        EXPECT_TRUE(outcome.err.starts_with("read-conf: the card's name is no interface name: "))
            << outcome.err;
    }
}

// A card carries 1023 PVCs of each kind; the files of other cards do not count.
TEST(ReadCard, AsManyPvcFilesAsTheCardCarries) {
    Folder folder;
    folder.write("hdlc0.conf", card_file);
    // Enough files to show if they were counted: 1100 + 2046 would be far beyond the limit of
    // 2046. They all hold DLCI 1 of hdlc9, which is not reported either, as hdlc9 is not the card
    // being read.
    for (int i = 0; i < 1100; ++i) {
        folder.write("o" + std::to_string(i) + ".conf", "IF_WAN_MASTER=hdlc9\nIF_WAN_PVC=1\n");
    }
    for (int dlci = 1; dlci <= 1023; ++dlci) {
        const std::string number = std::to_string(dlci);
        folder.write("p" + number + ".conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=" + number + "\n");
        folder.write("e" + number + ".conf",
                     "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=ether " + number + "\n");
    }
    Outcome outcome = read_folder(folder.path(), "hdlc0");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    // Two lines for the card's own settings and one for each of the 2 * 1023 PVCs.
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 2 + 2046);
    EXPECT_EQ(outcome.err, "");

    // The 2047th file for hdlc0. Its DLCI is not used by another file, so the message must come
    // from the number of files and not from a duplicate.
    folder.write("last.conf", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=1024\n");
    outcome = read_folder(folder.path(), "hdlc0");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err,
              "DIR: more than 2046 PVC files for hdlc0, which carries at most 1023 PVCs of each "
              "kind\n");
}

TEST(ReadCard, PvcWordsBeyondTheStore) {
    // Files just under the size bound, with one long word each, until the store is full.
    Folder folder;
    folder.write("hdlc0.conf", card_file);
    // The two keys, the master and the newline before the word take 31 bytes, so each file is 9
    // bytes below the size bound and is not refused for its size. One word of 65496 bytes fits the
    // store of 65536, but a second does not.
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
    // The fake kernel is switched off, as this test is only about files, streams and the status.
    RunResult result = run_program("read-conf", {folder.path(), "hdlc0"}, {.enabled = false});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(card_records) + "pvc fr16 16\n");
    EXPECT_EQ(result.err, "");

    // One faulty PVC file holds back the whole output, also the records of the card and of fr16,
    // which are good. The program prints the real path, so DIR is not used here.
    folder.write("fr17.conf", "IF_WAN_MASTER=hdlc0\n");
    result = run_program("read-conf", {folder.path(), "hdlc0"}, {.enabled = false});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, folder.path() + "/fr17.conf: IF_WAN_MASTER without IF_WAN_PVC\n");

    // A warning leaves the card's records whole.
    std::filesystem::remove(folder.path() + "/fr17.conf");
    // The misspelt key is in another card's file, so hdlc0 still succeeds: the records and the
    // left-out line go to standard output, the warning to standard error. fr17.conf had to go
    // first, or its fault would still fail the run.
    folder.write("hdlc1.conf", "IF_WAN_PHYSCAL=x21\n");
    result = run_program("read-conf", {folder.path(), "hdlc0"}, {.enabled = false});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(card_records) + "pvc fr16 16\nleft-out hdlc1\n");
    EXPECT_EQ(result.err, left_out(folder.path() + "/hdlc1.conf:1: warning: unknown key "
                                                   "IF_WAN_PHYSCAL"));

    result = run_program("read-conf", {folder.path()}, {.enabled = false});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Usage: read-conf DIR CARD\n");

    // Without hdlc1.conf there is no warning, so the write error is all that standard error may
    // hold. The shell is needed for the redirection to /dev/full, where every write fails for lack
    // of space; the lost records must turn into status 1.
    std::filesystem::remove(folder.path() + "/hdlc1.conf");
    result = run_shell(program_command("read-conf") + " " + folder.path() + " hdlc0 >/dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "read-conf: Unable to write output: No space left on device\n");
}

} // namespace
