// The watch remembers, for each interface it has reported, its index, its name and the
// report's values; on each announcement of a link it asks that link's settings again and
// writes a line when the report that --all -s would print differs from the one it wrote.
#include "watch.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <string.h>

#include <linux/netlink.h>

#include "printer.h"
#include "report.h"
#include "standard_options.h"
#include "watch_table.h"

namespace {

constexpr const char* program_name = "wanmode";

// A report on one line: the longest, a Frame Relay PVC in JSON with every name escaped and
// every number at its largest, stays under 700 bytes; a line is therefore one write, which
// a pipe that polls writable takes whole.
constexpr size_t line_size = 1024;

// An announcement of a link is a few KiB; the kernel's largest message fits this.
constexpr size_t event_buffer_size = 32768;

// Why the watch stops: a write of the output failed, a signal came, or the wait for the
// announcements or for the output failed.
enum class Stop : uint8_t { none, output_lost, signal, failure };

struct Watch {
    const Kernel& kernel;
    const Streams& streams;
    bool json;
    Stop stop;
    WatchTable& links;
};

bool going(const Watch& watch) {
    return watch.stop == Stop::none;
}

// The report as the watch writes it, without the event: one object in JSON; in text the
// report's lines joined, their breaks dropped (the lines after the first begin with a tab).
void render(const Watch& watch, const char* name, const LinkSettings& settings,
            char (&line)[line_size]) {
    Printer out(line, sizeof line, watch.json);
    out.begin_object();
    print_report(out, name, settings);
    out.end_object();
    size_t kept = 0;
    for (size_t i = 0; line[i] != '\0'; ++i) {
        if (line[i] != '\n') {
            line[kept++] = line[i];
        }
    }
    line[kept] = '\0';
}

// A failure that ends the watch: its message, status 1.
void fail(Watch& watch, const char* what, int error) {
    fprintf(watch.streams.err, "%s: %s: %s\n", program_name, what, strerror(error));
    watch.stop = Stop::failure;
}

// Waits until `file` can take what it holds: false when the watch stops first, what it
// holds then dropped, so that the end of the process does not wait to write it.
bool wait_for(Watch& watch, FILE* file) {
    const OutputWait wait = watch.kernel.wait_output(fileno(file));
    if (wait.kind == OutputWait::Kind::ready) {
        return true;
    }
    __fpurge(file);
    if (wait.kind == OutputWait::Kind::ended) {
        watch.stop = Stop::signal;
    } else {
        fail(watch, "Unable to watch interfaces", wait.error);
    }
    return false;
}

// A message on standard error leaves at once, once standard error can take it; a failed
// write of it is not the output's failure. After a signal nothing more is written: what a
// stream held was dropped when it came.
void flush_message(Watch& watch) {
    FILE* err = watch.streams.err;
    if (watch.stop == Stop::signal || __fpending(err) == 0) {
        return;
    }
    const OutputWait wait = watch.kernel.wait_output(fileno(err));
    if (wait.kind == OutputWait::Kind::ready) {
        fflush(err);
        return;
    }
    if (wait.kind == OutputWait::Kind::ended && watch.stop == Stop::none) {
        watch.stop = Stop::signal;
    }
    __fpurge(err);
}

// Each line leaves at once, when the output can take it; a failed write ends the watch.
void end_line(Watch& watch) {
    FILE* out = watch.streams.out;
    if (check_output(out, watch.streams.err, program_name) != 0) {
        watch.stop = Stop::output_lost;
    } else if (!wait_for(watch, out)) {
        return;
    } else if (fflush(out) != 0) {
        output_failed(out, watch.streams.err, program_name, errno);
        watch.stop = Stop::output_lost;
    }
}

void write_event(Watch& watch, const char* event, const char (&line)[line_size]) {
    FILE* out = watch.streams.out;
    if (watch.json) {
        // The event as the object's first member, then the report's members.
        Printer member(out, true, false);
        member.begin_object();
        member.json_string("event", event);
        putc(',', out);
        fputs(line + 1, out);
    } else {
        fputs(event, out);
        putc(' ', out);
        fputs(line, out);
    }
    putc('\n', out);
    end_line(watch);
}

// Writes that `link` has gone and forgets it.
void write_gone(Watch& watch, Watched& link) {
    if (watch.json) {
        Printer out(watch.streams.out, true, false);
        out.begin_object();
        out.json_string("event", "gone");
        out.json_string("ifname", link.name);
        out.end_object(); // a whole output's object ends its line
    } else {
        fprintf(watch.streams.out, "gone %s\n", link.name);
    }
    watch.links.remove(link);
    end_line(watch);
}

void write_new(Watch& watch, const LinkEntry& link, const LinkSettings& settings,
               const char (&line)[line_size]) {
    int error = 0;
    Watched* place = watch.links.add(link.index, error);
    if (place == nullptr) {
        // Its next announcement tries again.
        fprintf(watch.streams.err, "%s: not watched: %s\n", link.name, strerror(error));
        flush_message(watch);
        return;
    }
    place->seen = true;
    place->settings = settings;
    memcpy(place->name, link.name, strnlen(link.name, IFNAMSIZ - 1));
    write_event(watch, "new", line);
}

// A link as the kernel announces or lists it: new, changed, renamed, or no longer one of
// generic HDLC.
void observe(Watch& watch, const LinkEntry& link) {
    Watched* known = watch.links.find(link.index);
    if (known != nullptr) {
        known->seen = true;
        if (strncmp(known->name, link.name, IFNAMSIZ) != 0) {
            write_gone(watch, *known); // renamed: the old name goes, the new one comes
            known = nullptr;
            if (!going(watch)) {
                return;
            }
        }
    }
    ifreq block = request_block(link.name);
    LinkSettings settings = read_settings(watch.kernel, block);
    settings.state_shown = true;
    settings.state = link.state;
    if (!answers_generic_hdlc(settings)) {
        if (known != nullptr) {
            write_gone(watch, *known);
        }
        return;
    }
    if (report_failed(settings)) {
        // Told, and the link stays as it was last reported.
        write_report_failure(watch.streams.err, link.name, settings);
        flush_message(watch);
        return;
    }
    char line[line_size];
    render(watch, link.name, settings, line);
    if (known == nullptr) {
        write_new(watch, link, settings, line);
        return;
    }
    char before[line_size];
    render(watch, known->name, known->settings, before);
    if (strcmp(before, line) != 0) {
        known->settings = settings;
        write_event(watch, "change", line);
    }
}

bool observe_listed(void* context, const LinkEntry& link) {
    auto& watch = *static_cast<Watch*>(context);
    observe(watch, link);
    return going(watch);
}

// The whole list, at the start and after announcements were lost: each link listed is
// observed, and each remembered one that the list lacks has gone. 0, or the errno of the
// listing.
int walk_all(Watch& watch) {
    for (Watched& link : watch.links) {
        link.seen = false;
    }
    if (const int error = watch.kernel.walk_links(observe_listed, &watch); error != 0) {
        return error;
    }
    // What the list lacks has gone: in the kernel's order too, by index.
    size_t count = 0;
    const int* gone = watch.links.unseen_in_order(count);
    for (size_t i = 0; i < count && going(watch); ++i) {
        write_gone(watch, *watch.links.find(gone[i]));
    }
    return 0;
}

void watch_events(Watch& watch) {
    alignas(nlmsghdr) char buffer[event_buffer_size];
    while (going(watch)) {
        const LinkEvent event = watch.kernel.next_event(buffer, sizeof buffer);
        switch (event.kind) {
        case LinkEvent::Kind::link:
            observe(watch, event.link);
            break;
        case LinkEvent::Kind::removed:
            if (Watched* known = watch.links.find(event.link.index); known != nullptr) {
                write_gone(watch, *known);
            }
            break;
        case LinkEvent::Kind::lost:
            watch.kernel.drop_events(buffer, sizeof buffer);
            if (const int error = walk_all(watch); error != 0) {
                fail(watch, "Unable to list interfaces", error);
            }
            break;
        case LinkEvent::Kind::ended:
            watch.stop = Stop::signal;
            break;
        case LinkEvent::Kind::failed:
            fail(watch, "Unable to watch interfaces", event.error);
            break;
        }
    }
}

void watch_from_start(Watch& watch) {
    // Announcements come from the moment the socket is bound: none is missed between the
    // list and the first of them, and one about a link listed already changes nothing.
    if (const int error = watch.kernel.open_events(); error != 0) {
        fail(watch, "Unable to watch interfaces", error);
        return;
    }
    if (const int error = walk_all(watch); error != 0) {
        fail(watch, "Unable to list interfaces", error);
        return;
    }
    watch_events(watch);
}

} // namespace

int run_watch(const Kernel& kernel, bool json, const Streams& streams) {
    // With standard output closed the watch's first socket would take its descriptor, and
    // the lines would go into the socket: refused before anything is opened.
    if (const int fd = fileno(streams.out); fd >= 0 && fcntl(fd, F_GETFD) < 0) {
        return output_failed(streams.out, streams.err, program_name, errno);
    }
    if (const int error = kernel.open(); error != 0) {
        fprintf(streams.err, "%s: Unable to create socket: %s\n", program_name, strerror(error));
        return 1;
    }
    WatchTable links;
    Watch watch{kernel, streams, json, Stop::none, links};
    watch_from_start(watch);
    // The last message leaves while a signal can still end the wait for it.
    flush_message(watch);
    kernel.close_events();
    kernel.close();
    return watch.stop == Stop::signal ? 0 : 1;
}
