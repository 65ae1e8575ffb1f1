// The watch remembers, for each interface it has reported, its index, its name and the
// report's values; on each announcement of a link it asks that link's settings again and
// writes a line when the report that --all -s would print differs from the one it wrote.
#include "watch.h"

#include <string.h>

#include <linux/netlink.h>

#include <algorithm>
#include <iterator>

#include "printer.h"
#include "report.h"
#include "standard_options.h"

namespace {

constexpr const char* program_name = "wanmode";

// A report on one line: the longest, a Frame Relay PVC in JSON with every name escaped and
// every number at its largest, stays under 700 bytes.
constexpr size_t line_size = 1024;

// An announcement of a link is a few KiB; the kernel's largest message fits this.
constexpr size_t event_buffer_size = 32768;

struct Watched {
    int index; // 0: a free place
    bool seen; // listed by the dump that is being walked
    char name[IFNAMSIZ];
    LinkSettings settings; // as last reported
};

struct Watch {
    const Kernel& kernel;
    const Streams& streams;
    bool json;
    bool output_lost;
    Watched links[watch_capacity];
};

// The remembered link of `index`; of 0, a free place. Null when there is none.
Watched* watched_index(Watch& watch, int index) {
    Watched* end = std::end(watch.links);
    Watched* found = std::find_if(std::begin(watch.links), end,
                                  [index](const Watched& link) { return link.index == index; });
    return found != end ? found : nullptr;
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

// Each line leaves at once; a failed write ends the watch.
void end_line(Watch& watch) {
    FILE* out = watch.streams.out;
    if (check_output(out, watch.streams.err, program_name) != 0) {
        watch.output_lost = true;
    } else if (fflush(out) != 0) {
        output_failed(out, watch.streams.err, program_name, errno);
        watch.output_lost = true;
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
    link.index = 0;
    end_line(watch);
}

void flush_message(Watch& watch) {
    fflush(watch.streams.err);
}

// A link as the kernel announces or lists it: new, changed, renamed, or no longer one of
// generic HDLC.
void observe(Watch& watch, const LinkEntry& link) {
    Watched* known = watched_index(watch, link.index);
    if (known != nullptr) {
        known->seen = true;
        if (strncmp(known->name, link.name, IFNAMSIZ) != 0) {
            write_gone(watch, *known); // renamed: the old name goes, the new one comes
            known = nullptr;
            if (watch.output_lost) {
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
    if (known != nullptr) {
        char before[line_size];
        render(watch, known->name, known->settings, before);
        if (strcmp(before, line) != 0) {
            known->settings = settings;
            write_event(watch, "change", line);
        }
        return;
    }
    Watched* place = watched_index(watch, 0);
    if (place == nullptr) {
        fprintf(watch.streams.err, "%s: not watched: the watch holds %d interfaces\n", link.name,
                watch_capacity);
        flush_message(watch);
        return;
    }
    *place = {link.index, true, {}, settings};
    memcpy(place->name, link.name, strnlen(link.name, IFNAMSIZ - 1));
    write_event(watch, "new", line);
}

bool observe_listed(void* context, const LinkEntry& link) {
    auto& watch = *static_cast<Watch*>(context);
    observe(watch, link);
    return !watch.output_lost;
}

// Of the remembered links that the list being walked lacks, the one of the lowest index.
Watched* first_unseen(Watch& watch) {
    auto unseen = [](const Watched& link) { return link.index != 0 && !link.seen; };
    Watched* end = std::end(watch.links);
    Watched* found = std::min_element(std::begin(watch.links), end,
                                      [&unseen](const Watched& a, const Watched& b) {
                                          if (unseen(a) != unseen(b)) {
                                              return unseen(a);
                                          }
                                          return a.index < b.index;
                                      });
    return found != end && unseen(*found) ? found : nullptr;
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
    for (Watched* gone = first_unseen(watch); gone != nullptr && !watch.output_lost;
         gone = first_unseen(watch)) {
        write_gone(watch, *gone);
    }
    return 0;
}

// 0 when a signal ended the watch, 1 when it could not go on.
int watch_events(Watch& watch) {
    alignas(nlmsghdr) char buffer[event_buffer_size];
    while (!watch.output_lost) {
        const LinkEvent event = watch.kernel.next_event(buffer, sizeof buffer);
        switch (event.kind) {
        case LinkEvent::Kind::link:
            observe(watch, event.link);
            break;
        case LinkEvent::Kind::removed:
            if (Watched* known = watched_index(watch, event.link.index); known != nullptr) {
                write_gone(watch, *known);
            }
            break;
        case LinkEvent::Kind::lost:
            if (const int error = walk_all(watch); error != 0) {
                fprintf(watch.streams.err, "%s: Unable to list interfaces: %s\n", program_name,
                        strerror(error));
                return 1;
            }
            break;
        case LinkEvent::Kind::ended:
            return 0;
        case LinkEvent::Kind::failed:
            fprintf(watch.streams.err, "%s: Unable to watch interfaces: %s\n", program_name,
                    strerror(event.error));
            return 1;
        }
    }
    return 1;
}

int watch_from_start(Watch& watch) {
    const Kernel& kernel = watch.kernel;
    FILE* err = watch.streams.err;
    // Announcements come from the moment the socket is bound: none is missed between the
    // list and the first of them, and one about a link listed already changes nothing.
    if (const int error = kernel.open_events(); error != 0) {
        fprintf(err, "%s: Unable to watch interfaces: %s\n", program_name, strerror(error));
        return 1;
    }
    if (const int error = walk_all(watch); error != 0) {
        fprintf(err, "%s: Unable to list interfaces: %s\n", program_name, strerror(error));
        return 1;
    }
    return watch.output_lost ? 1 : watch_events(watch);
}

} // namespace

int run_watch(const Kernel& kernel, bool json, const Streams& streams) {
    if (const int error = kernel.open(); error != 0) {
        fprintf(streams.err, "%s: Unable to create socket: %s\n", program_name, strerror(error));
        return 1;
    }
    Watch watch{kernel, streams, json, false, {}};
    const int status = watch_from_start(watch);
    kernel.close_events();
    kernel.close();
    if (watch.output_lost) {
        return 1;
    }
    return finish_output(streams.out, streams.err, program_name, status);
}
