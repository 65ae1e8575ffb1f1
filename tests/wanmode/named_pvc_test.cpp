// create and delete of a named PVC, run in process on the scripted kernel: what each path
// prints, returns, asks of the kernel and leaves behind, with other runs acting in between.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/if_arp.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "command.h"
#include "expected.h"
#include "named_pvc.h"
#include "scripted_kernel.h"

namespace {

using Words = std::vector<std::string>;
using Log = std::vector<std::string>;

// What a stream gets, as text.
class Captured {
  public:
    // Members are initialised in the order they are declared, so text_ and length_ already hold
    // their null and zero when open_memstream gets their addresses. With stream_ declared first,
    // those initialisers would run afterwards and overwrite what the stream had stored there.
    Captured() : stream_(open_memstream(&text_, &length_)) {}
    // The stream allocates the buffer with malloc and leaves it to its user, so both the stream
    // and the text must be released here.
    ~Captured() {
        // Closing comes before freeing, because fclose still flushes into the buffer and may move
        // it; text_ has its final value only afterwards.
        fclose(stream_);
        free(text_);
    }
    // The stream holds the addresses of this object's own text_ and length_, and the destructor
    // closes and frees. A copy would share the stream and release everything twice.
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    // The stream is lent: callers write to it but must not close it, as the destructor does that.
    FILE* stream() const { return stream_; }
    std::string text() const {
        // text_ and length_ are only brought up to date by a flush or a close. Without this call
        // the text could lack the latest writes, or text_ could be stale.
        fflush(stream_);
        // Copies by length, so the result outlives the stream and does not depend on a terminating
        // zero.
        return std::string(text_, length_);
    }

  private:
    // Written by the stream through its address, not by this class; it may change at each flush as
    // the buffer grows.
    char* text_ = nullptr;
    size_t length_ = 0;
    FILE* stream_;
};

// What a run leaves for its caller: the returned status, and the whole text written to its stream,
// with errors and hints in the order they came.
struct Run {
    int status;
    std::string messages;
};

// One run of `wanmode hdlc0 WORDS...` from the parser on.
Run run_line(ScriptedKernel& kernel, const Words& words) {
    // Holds pointers into the strings of words, which must therefore outlive the parsing and the
    // run. No null pointer ends the array; the count handed to the Cursor is its only bound.
    std::vector<char*> argv;
    // Iterates by reference: a copy made for each turn would be destroyed with its text, leaving a
    // dangling pointer in argv.
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    Parsed parsed = parse_command(Cursor(argv.data(), static_cast<int>(argv.size())));
    // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value. A line
    // parsed as something else is reported, and the run below still goes ahead.
    EXPECT_EQ(parsed.outcome, Parsed::Outcome::named);
    Captured out;
    // The status is taken in a statement of its own, so that the run has finished writing before
    // the text is read.
    const int status =
        run_named_pvc(kernel.kernel(), "hdlc0", parsed.request, parsed.name, out.stream());
    // The text is copied into the result before out is destroyed and its buffer freed.
    return {status, out.text()};
}

// Another run, between two requests of the one under test.
ScriptedKernel::Action another_run(const Words& words, int status = 0) {
    // Captures by value, as the action runs long after the call that built it. It uses the same
    // kernel as the outer run, so it changes the links that run sees next, but the expected logs
    // and the step counts cover the outer run's requests only.
    return [words, status](ScriptedKernel& kernel) {
        const Run run = run_line(kernel, words);
        // A nested run that ends otherwise than planned would make the race a different one, so
        // its status is checked too, and its messages are shown on failure.
        EXPECT_EQ(run.status, status) << run.messages;
    };
}

// A port without a protocol, as a card is before its first protocol request: the kernel
// answers its IF_GET_PROTO with EINVAL.
FakeLink unset_port(const std::string& name) {
    // Only the name and the link type are given. The link alone does not produce the EINVAL: it
    // has to be paired with the refusal from no_protocol, as add_unset_port does.
    return {name, ARPHRD_RAWHDLC};
}
ScriptedKernel::Refusal no_protocol(const std::string& name) {
    // The link's name is part of the request text, so questions about other links are still
    // answered. Refusals written without operands, such as "RENAME" or "ADD_PVC", apply to
    // requests of that kind whatever follows.
    return {"GET_PROTO " + name, EINVAL};
}
ScriptedKernel::Action add_unset_port(const std::string& name) {
    // The link and its refusal arrive together, at the moment of the step. Were the refusal set
    // from the start, the first GET_PROTO of the name would already fail with EINVAL, and a create
    // would stop there instead of reaching the rename.
    return [name](ScriptedKernel& kernel) {
        kernel.add_link(unset_port(name));
        const ScriptedKernel::Refusal refusal = no_protocol(name);
        kernel.refuse(refusal.request, refusal.error);
    };
}

std::vector<FakeLink> card_with(std::vector<FakeLink> links) {
    // The card goes first because run_line works on hdlc0 in each case, and the order shows in the
    // state: a list with only eth0 becomes hdlc0, eth0 and is expected as "hdlc0 eth0".
    links.insert(links.begin(), card_link("hdlc0"));
    return links;
}

// One row of a test table, filled by position. The two lists at the end may be left out; a row
// with refusals but no steps has to give an empty list for the steps.
struct Case {
    const char* what;
    std::vector<FakeLink> links; // after the card hdlc0
    // The words after the interface name; the program name and hdlc0 are not among them.
    Words words;
    int status;
    // Compared as a whole, so an empty string demands that the run prints nothing.
    std::string messages;
    // Links in kernel order, separated by blanks. A PVC is followed by "=" and its DLCI, with "e"
    // before the DLCI if it is an Ethernet PVC and "^" at the end if it is up: "fr16=e16^" is an
    // up Ethernet PVC of DLCI 16. Other links show their bare name.
    std::string state; // of the links afterwards
    // Compared in full and in order, so one request too many fails as much as a missing one.
    Log log;           // the requests; empty: not checked
    // Each step names a request, which occurrence of it is meant, counted from 1, and an action
    // that takes place before that request is answered. With "WALK", 1 and a removal, the first
    // list of links already lacks the PVC.
    std::vector<ScriptedKernel::Step> steps = {};
    // Each refusal names a request and the errno it gets. It holds for the whole run, not just
    // once, which is how the tables drive a run through its last round.
    std::vector<ScriptedKernel::Refusal> refusals = {};
};

void check(const Case& c) {
    // Names the row in each failure reported below, including failures from nested runs, since one
    // test goes through many rows.
    SCOPED_TRACE(c.what);
    // A fresh kernel for each row: links, refusals and the log of one case cannot reach the next.
    ScriptedKernel kernel(card_with(c.links));
    // Steps and refusals have to be in place before the run starts, as the first request may
    // already be the one concerned.
    for (const auto& step : c.steps) {
        kernel.add_step(step);
    }
    for (const auto& refusal : c.refusals) {
        kernel.refuse(refusal.request, refusal.error);
    }
    const Run run = run_line(kernel, c.words);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(kernel.state(), c.state);
    // An empty log means "not checked", so a row cannot use it to claim that nothing was asked.
    // The shortest log that is checked is a single GET_PROTO.
    if (!c.log.empty()) {
        EXPECT_EQ(kernel.log(), c.log);
    }
}

// The plain and the Ethernet PVC of one DLCI are separate things that can exist side by side: with
// pvc0=16 present, create_ether16 still makes fr16=e16. Hence a pair of commands for each
// direction.
const Words create16 = {"create", "16", "name", "fr16"};
const Words create_ether16 = {"create", "ether", "16", "name", "fr16"};
const Words delete16 = {"delete", "16", "name", "fr16"};
const Words delete_ether16 = {"delete", "ether", "16", "name", "fr16"};

// A round of a create asks about NAME, sends the add, lists the links, asks candidates until one
// holds the DLCI, and renames that one. An add answered with EEXIST also goes on to the list,
// since a PVC there may still bear a kernel name and be taken over. For a plain PVC that is "pvc"
// with a number: pvc3 qualifies, while pvc and pvceth3 count as names somebody chose and are only
// reported.
TEST(NamedPvc, Create) {
    // Clean-up depends on who made the PVC. After a refused rename a new pvc0 is asked about once
    // more and then deleted, while a pvc3 that was there before is left alone. EPERM ends the run
    // in its first round; EEXIST with no holder in the list is tried again, and the third round
    // reports it.
    const Case cases[] = {
        {"a new plain PVC is made and named",
         {ethernet_link("eth0")},
         create16,
         0,
         "",
         "hdlc0 eth0 fr16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16"}},
        {"a new Ethernet PVC: only the Ethernet links are asked",
         {ethernet_link("eth0"), pvc_link("pvc0", 16)},
         create_ether16,
         0,
         "",
         "hdlc0 eth0 pvc0=16 fr16=e16",
         {"GET_PROTO fr16", "ADD_ETH_PVC hdlc0 16", "WALK", "GET_PROTO eth0", "GET_PROTO pvceth0",
          "RENAME pvceth0 fr16"}},
        {"the lowest free kernel name is the one renamed",
         {pvc_link("pvc1", 17), ethernet_link("pvc0")},
         create16,
         0,
         "",
         "hdlc0 pvc1=17 pvc0 fr16=16"},
        {"already in place: nothing is sent",
         {pvc_link("fr16", 16)},
         create16,
         0,
         "",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16"}},
        {"an Ethernet PVC already in place",
         {pvc_link("fr16", 16, true, true)},
         create_ether16,
         0,
         "",
         "hdlc0 fr16=e16^",
         {"GET_PROTO fr16"}},
        {"NAME is a PVC of another DLCI",
         {pvc_link("fr16", 17)},
         create16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 fr16=17",
         {"GET_PROTO fr16"}},
        {"NAME is the plain PVC of the DLCI, not the Ethernet one",
         {pvc_link("fr16", 16)},
         create_ether16,
         1,
         "hdlc0: fr16 exists, and is not ether DLCI 16\n",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16"}},
        {"NAME is the DLCI's PVC on another card",
         {card_link("hdlc1"), pvc_link("fr16", 16, false, false, "hdlc1")},
         create16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 hdlc1 fr16=16"},
        {"NAME is no generic HDLC interface",
         {ethernet_link("fr16")},
         create16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 fr16"},
        {"NAME is the card itself",
         {},
         {"create", "16", "name", "hdlc0"},
         1,
         "hdlc0: hdlc0 exists, and is not DLCI 16\n",
         "hdlc0",
         {"GET_PROTO hdlc0"}},
        {"the question about NAME is refused",
         {},
         create16,
         1,
         "hdlc0: Unable to get protocol information of fr16: Operation not permitted\n",
         "hdlc0",
         {"GET_PROTO fr16"},
         {},
         {{"GET_PROTO fr16", EPERM}}},
        {"the create is refused",
         {},
         create16,
         1,
         "hdlc0: Unable to create PVC: Operation not permitted\n",
         "hdlc0",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16"},
         {},
         {{"ADD_PVC", EPERM}}},
        {"a down PVC of the kernel's name is taken over",
         {pvc_link("pvc3", 16)},
         create16,
         0,
         "",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc3", "RENAME pvc3 fr16"}},
        {"an Ethernet PVC of the kernel's name is taken over",
         {pvc_link("pvc3", 16), pvc_link("pvceth7", 16, true)},
         create_ether16,
         0,
         "",
         "hdlc0 pvc3=16 fr16=e16"},
        {"a PVC of the kernel's name that is up is neither brought down nor renamed",
         {pvc_link("pvc3", 16, false, true)},
         create16,
         1,
         "hdlc0: Unable to rename pvc3 to fr16: Device or resource busy\n",
         "hdlc0 pvc3=16^",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc3", "RENAME pvc3 fr16"}},
        {"a card that runs no Frame Relay refuses the create, which gets its hint",
         {},
         create16,
         1,
         "hdlc0: Unable to create PVC: Invalid argument\n" + pvc_hint("hdlc0"),
         "hdlc0",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16"},
         {},
         {{"ADD_PVC", EINVAL}}},
        {"the DLCI is held under another name",
         {pvc_link("wan16", 16)},
         create16,
         1,
         "hdlc0: DLCI 16 is wan16\n",
         "hdlc0 wan16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO wan16"}},
        {"the Ethernet DLCI is held under another name",
         {pvc_link("wan16", 16, true, true)},
         create_ether16,
         1,
         "hdlc0: ether DLCI 16 is wan16\n",
         "hdlc0 wan16=e16^"},
        {"names that only look like the kernel's are another name",
         {pvc_link("pvceth3", 16)},
         create16,
         1,
         "hdlc0: DLCI 16 is pvceth3\n",
         "hdlc0 pvceth3=16"},
        {"a name of the prefix alone is another name",
         {pvc_link("pvc", 16)},
         create16,
         1,
         "hdlc0: DLCI 16 is pvc\n",
         "hdlc0 pvc=16"},
        {"the rename of the new PVC is refused: it is deleted again",
         {},
         create16,
         1,
         "hdlc0: Unable to rename pvc0 to fr16: Operation not permitted\n",
         "hdlc0",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16",
          "GET_PROTO pvc0", "DEL_PVC hdlc0 16"},
         {},
         {{"RENAME", EPERM}}},
        {"the delete after a refused rename is refused too",
         {},
         create_ether16,
         1,
         "hdlc0: Unable to rename pvceth0 to fr16: Operation not permitted\n"
         "hdlc0: Unable to delete PVC: Device or resource busy\n",
         "hdlc0 pvceth0=e16",
         {},
         {},
         {{"RENAME", EPERM}, {"DEL_ETH_PVC", EBUSY}}},
        {"a refused rename of a PVC this run did not make deletes nothing",
         {pvc_link("pvc3", 16)},
         create16,
         1,
         "hdlc0: Unable to rename pvc3 to fr16: Operation not permitted\n",
         "hdlc0 pvc3=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc3", "RENAME pvc3 fr16"},
         {},
         {{"RENAME", EPERM}}},
        {"the list fails after the create: the new PVC stays as it is",
         {},
         create16,
         1,
         "hdlc0: Unable to list interfaces: Connection refused\n",
         "hdlc0 pvc0=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK"},
         {},
         {{"WALK", ECONNREFUSED}}},
        {"the card says the DLCI is there, but no link holds it",
         {},
         create16,
         1,
         "hdlc0: Unable to create PVC: File exists\n",
         "hdlc0",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO fr16", "ADD_PVC hdlc0 16",
          "WALK", "GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK"},
         {},
         {{"ADD_PVC", EEXIST}}},
    };
    // The checks in each row are not fatal, so one failing row does not hide the results of those
    // after it.
    for (const Case& c : cases) {
        check(c);
    }
}

// Other runs, or an administrator, acting between two requests of the run under test.
TEST(NamedPvc, CreateRaces) {
    // Removes by card and DLCI instead of by name, so one action serves for the older pvc3 as well
    // as the new pvc0. The false selects the plain PVC.
    const auto delete_pvc16 = [](ScriptedKernel& kernel) { kernel.remove_pvc("hdlc0", 16, false); };
    // Where wan16 wins, fr16 is asked about twice in a row: once after the failed rename, to see
    // whether NAME is in place by now, and once as the start of the next round. That round's add
    // and list then find the DLCI under wan16. A rename failing with ENODEV is thus retried,
    // unlike one refused with EPERM, and the PVC is deleted only if pvc0 still is this run's.
    const Case cases[] = {
        {"the holder went before the walk: the create is tried once more",
         {pvc_link("pvc3", 16)},
         create16,
         0,
         "",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO fr16", "ADD_PVC hdlc0 16",
          "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16"},
         {{"WALK", 1, delete_pvc16}}},
        {"another run for the same name took the new PVC before the walk",
         {},
         create16,
         0,
         "",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO fr16"},
         {{"WALK", 1, another_run(create16)}}},
        {"another run for the same name renamed it before this one could",
         {},
         create16,
         0,
         "",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16",
          "GET_PROTO pvc0", "GET_PROTO fr16"},
         {{"RENAME", 1, another_run(create16)}}},
        {"another run for another name wins: its PVC is not deleted, and its name is told",
         {},
         create16,
         1,
         "hdlc0: DLCI 16 is wan16\n",
         "hdlc0 wan16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16",
          "GET_PROTO pvc0", "GET_PROTO fr16", "GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK",
          "GET_PROTO wan16"},
         {{"RENAME", 1, another_run({"create", "16", "name", "wan16"})}}},
        {"the new PVC was renamed to another name before the walk",
         {},
         create16,
         1,
         "hdlc0: DLCI 16 is wan16\n",
         "hdlc0 wan16=16",
         {},
         {{"WALK", 1, [](ScriptedKernel& kernel) { kernel.rename("pvc0", "wan16"); }}}},
        {"the new PVC went before the walk: it is made again",
         {},
         create16,
         0,
         "",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO fr16", "ADD_PVC hdlc0 16",
          "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16"},
         {{"WALK", 1, delete_pvc16}}},
        {"the new PVC goes before every walk: the last round says so",
         {},
         create16,
         1,
         "hdlc0: Unable to find the new PVC of DLCI 16\n",
         "hdlc0",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO fr16", "ADD_PVC hdlc0 16",
          "WALK", "GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK"},
         {{"WALK", 1, delete_pvc16}, {"WALK", 2, delete_pvc16}, {"WALK", 3, delete_pvc16}}},
        {"NAME appeared before the rename: the new PVC is deleted again",
         {},
         create16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 fr16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16",
          "GET_PROTO pvc0", "GET_PROTO fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16"},
         {{"RENAME", 1, [](ScriptedKernel& kernel) { kernel.add_link(ethernet_link("fr16")); }}}},
        {"a port without a protocol took NAME before the rename: NAME is not taken as free",
         {},
         create16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 fr16",
         {"GET_PROTO fr16", "ADD_PVC hdlc0 16", "WALK", "GET_PROTO pvc0", "RENAME pvc0 fr16",
          "GET_PROTO pvc0", "GET_PROTO fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16"},
         {{"RENAME", 1, add_unset_port("fr16")}}},
        {"the rename keeps failing as in a race: the last round says so and deletes its PVC",
         {},
         create16,
         1,
         "hdlc0: Unable to rename pvc0 to fr16: No such device\n",
         "hdlc0",
         {},
         {},
         {{"RENAME", ENODEV}}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// A round of a delete asks whether NAME is the wanted PVC, reads its flags, brings it down only if
// it is up, and deletes it. The delete request names the card and the DLCI, not NAME, so the first
// question is what keeps a PVC under another name from being removed. A missing NAME counts as
// success.
TEST(NamedPvc, Delete) {
    // ENODEV from the flags sends the run back to the question about NAME, for three rounds at
    // most, while EPERM when bringing it down ends it with no delete sent. The hint for EBUSY
    // belongs to this command: the clean-up of a failed create prints the same error without it.
    const Case cases[] = {
        {"a down PVC is deleted",
         {pvc_link("fr16", 16), pvc_link("fr17", 17)},
         delete16,
         0,
         "",
         "hdlc0 fr17=17",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "DEL_PVC hdlc0 16"}},
        {"an up Ethernet PVC is brought down, then deleted",
         {pvc_link("fr16", 16, true, true)},
         delete_ether16,
         0,
         "",
         "hdlc0",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "SET_FLAGS fr16 0x0", "DEL_ETH_PVC hdlc0 16"}},
        {"a missing name: nothing to do",
         {pvc_link("pvc0", 16)},
         delete16,
         0,
         "",
         "hdlc0 pvc0=16",
         {"GET_PROTO fr16"}},
        {"NAME is another PVC",
         {pvc_link("fr16", 16, true, true)},
         delete16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 fr16=e16^",
         {"GET_PROTO fr16"}},
        {"NAME is the card",
         {},
         {"delete", "ether", "16", "name", "hdlc0"},
         1,
         "hdlc0: hdlc0 exists, and is not ether DLCI 16\n",
         "hdlc0",
         {"GET_PROTO hdlc0"}},
        {"bringing it down is refused",
         {pvc_link("fr16", 16, false, true)},
         delete16,
         1,
         "hdlc0: Unable to bring fr16 down: Operation not permitted\n",
         "hdlc0 fr16=16^",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "SET_FLAGS fr16 0x0"},
         {},
         {{"SET_FLAGS", EPERM}}},
        {"its flags cannot be read, as if NAME went, in every round",
         {pvc_link("fr16", 16)},
         delete16,
         1,
         "hdlc0: Unable to bring fr16 down: No such device\n",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "GET_PROTO fr16", "GET_FLAGS fr16", "GET_PROTO fr16",
          "GET_FLAGS fr16"},
         {},
         {{"GET_FLAGS", ENODEV}}},
        {"the delete is refused",
         {pvc_link("fr16", 16)},
         delete16,
         1,
         "hdlc0: Unable to delete PVC: Operation not permitted\n",
         "hdlc0 fr16=16",
         {},
         {},
         {{"DEL_PVC", EPERM}}},
        {"the delete is refused as busy: the hint says why",
         {pvc_link("fr16", 16)},
         delete16,
         1,
         "hdlc0: Unable to delete PVC: Device or resource busy\n"
         "hdlc0: hint: the PVC of DLCI 16 is up; take it down first\n",
         "hdlc0 fr16=16",
         {},
         {},
         {{"DEL_PVC", EBUSY}}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Other runs for the same name, or an administrator, acting between two requests of the delete.
TEST(NamedPvc, DeleteRaces) {
    // A request that fails because the PVC went leads back to the question about NAME, and that
    // answer decides: gone is success, the wanted PVC again starts a new round, anything else is
    // refused. In the row where NAME comes back, the nested delete acts before the first DEL_PVC
    // and the nested create before the outer run's second GET_PROTO, so that round finds fr16 and
    // deletes it.
    const Case cases[] = {
        {"another delete of NAME came first: gone is success, with no hint",
         {pvc_link("fr16", 16), pvc_link("wan17", 17)},
         delete16,
         0,
         "",
         "hdlc0 wan17=17",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16"},
         {{"DEL_PVC", 1, another_run(delete16)}}},
        {"another delete of NAME came before its flags were read",
         {pvc_link("fr16", 16)},
         delete16,
         0,
         "",
         "hdlc0",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "GET_PROTO fr16"},
         {{"GET_FLAGS", 1, another_run(delete16)}}},
        {"another delete of an up Ethernet NAME came before it was brought down",
         {pvc_link("fr16", 16, true, true)},
         delete_ether16,
         0,
         "",
         "hdlc0",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "SET_FLAGS fr16 0x0", "GET_PROTO fr16"},
         {{"SET_FLAGS", 1, another_run(delete_ether16)}}},
        {"NAME went and came back for the DLCI: the new one is deleted",
         {pvc_link("fr16", 16)},
         delete16,
         0,
         "",
         "hdlc0",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16",
          "GET_FLAGS fr16", "DEL_PVC hdlc0 16"},
         {{"DEL_PVC", 1, another_run(delete16)}, {"GET_PROTO fr16", 2, another_run(create16)}}},
        {"NAME is another PVC once the PVC went: that one stays",
         {pvc_link("fr16", 16)},
         delete16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 fr16=17",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16"},
         {{"DEL_PVC", 1, another_run(delete16)},
          {"GET_PROTO fr16", 2, another_run({"create", "17", "name", "fr16"})}}},
        {"a port without a protocol is NAME once the PVC went: not gone",
         {pvc_link("fr16", 16)},
         delete16,
         1,
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         "hdlc0 fr16",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16"},
         {{"DEL_PVC", 1,
           [](ScriptedKernel& kernel) {
               // The PVC goes first, as it still holds the name fr16 that the port is about to
               // take.
               kernel.remove_pvc("hdlc0", 16, false);
               // add_unset_port only builds an action; the second pair of parentheses runs it on
               // this kernel at once.
               add_unset_port("fr16")(kernel);
           }}}},
        {"the card finds no PVC in every round: the last says so, with no hint",
         {pvc_link("fr16", 16)},
         delete16,
         1,
         "hdlc0: Unable to delete PVC: No such file or directory\n",
         "hdlc0 fr16=16",
         {"GET_PROTO fr16", "GET_FLAGS fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16",
          "GET_FLAGS fr16", "DEL_PVC hdlc0 16", "GET_PROTO fr16", "GET_FLAGS fr16",
          "DEL_PVC hdlc0 16"},
         {},
         {{"DEL_PVC", ENOENT}}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// A port without a protocol under NAME (EINVAL to IF_GET_PROTO) is neither the PVC nor free:
// a create or delete sends nothing, and --check's question says the same.
TEST(NamedPvc, APortWithoutAProtocolIsAnotherLink) {
    // The same expectations hold for both commands, although a missing NAME would send the create
    // on to its add and end the delete with success. EINVAL must not be read as a missing NAME in
    // either.
    for (const Words& words : {create16, delete16}) {
        // The command word serves as the label; the pointer stays valid because words outlives the
        // call.
        check({words[0].c_str(),
               {unset_port("fr16")},
               words,
               1,
               "hdlc0: fr16 exists, and is not DLCI 16\n",
               "hdlc0 fr16",
               {"GET_PROTO fr16"},
               {},
               {no_protocol("fr16")}});
    }
    // find_pvc is called directly here, without run_named_pvc around it, with its create argument
    // set both ways.
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "find for a create" : "find for a delete");
        ScriptedKernel kernel(card_with({unset_port("fr16")}));
        // The same answer as no_protocol gives, set before the question is asked.
        kernel.refuse("GET_PROTO fr16", EINVAL);
        Captured out;
        // The braces give the card, NAME, the DLCI, and false for a plain PVC, which is why the
        // message says "DLCI 16" and not "ether DLCI 16".
        const PvcFinding finding =
            find_pvc(kernel.kernel(), {"hdlc0", "fr16", 16, false}, create, out.stream());
        EXPECT_EQ(finding.outcome, PvcFinding::Outcome::refused);
        // find_pvc writes the refusal to the stream itself, in the same words as the create and
        // delete above, so its caller has nothing to add.
        EXPECT_EQ(out.text(), "hdlc0: fr16 exists, and is not DLCI 16\n");
        // One question settles it: the links are not listed and no request that changes anything
        // is sent.
        EXPECT_EQ(kernel.log(), Log{"GET_PROTO fr16"});
    }
}

} // namespace
