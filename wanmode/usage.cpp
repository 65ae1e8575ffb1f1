// The usage text is put together from the keyword tables at compile time, so that a new
// row shows in it, and the program holds it as one constant.
#include "usage.h"

#include <stddef.h>

#include "keywords.h"

namespace {

// Counts what the grammar would write, to size the text.
struct Counter {
    size_t size = 0;
    constexpr void add(const char* text) {
        while (*text++ != '\0') {
            ++size;
        }
    }
};

template <size_t capacity>
struct Text {
    char bytes[capacity + 1] = {};
    size_t size = 0;
    constexpr void add(const char* text) {
        while (*text != '\0') {
            bytes[size++] = *text++;
        }
    }
};

// " [WORD val]" for each value.
template <class Out, class Record, size_t count>
constexpr void add_values(Out& out, const NamedValue<Record> (&values)[count]) {
    for (const NamedValue<Record>& value : values) {
        out.add(" [");
        out.add(value.word);
        out.add(" val]");
    }
}

// "NAME := a | b | c", each word followed by what `tail` gives for its row, and the words
// parted by `bar`.
template <class Out, class Row, class Tail>
constexpr void add_choice(Out& out, const char* name, const Row* rows, Tail tail,
                          const char* bar = " | ") {
    out.add(name);
    out.add(" :=");
    for (const Row* row = rows; row->word != nullptr; ++row) {
        out.add(row == rows ? " " : bar);
        out.add(row->word);
        tail(out, *row);
    }
    out.add("\n");
}

template <class Out, class Row>
constexpr void add_words(Out& out, const char* name, const Row* rows) {
    add_choice(out, name, rows, [](Out&, const Row&) {});
}

template <class Out>
constexpr void add_protocol_tail(Out& out, const ProtocolKind& protocol) {
    switch (protocol.shape) {
    case ProtocolShape::raw_hdlc:
        out.add(" [ENCODING] [PARITY]");
        break;
    case ProtocolShape::cisco:
        add_values(out, keepalive_values);
        break;
    case ProtocolShape::frame_relay:
        out.add(" [lmi LMI]");
        break;
    case ProtocolShape::bare:
        break;
    }
}

// The protocols, one a line.
template <class Out>
constexpr void add_protocols(Out& out) {
    add_choice(out, "PROTOCOL", protocol_kinds, add_protocol_tail<Out>, " |\n            ");
}

template <class Out>
constexpr void add_usage(Out& out) {
    out.add("wanmode version " WANTOOLS_VERSION "\n"
            "Configures synchronous serial (generic HDLC) network interfaces.\n"
            "\n"
            "Usage: wanmode [OPTIONS] INTERFACE\n"
            "       wanmode [OPTIONS] --all\n"
            "       wanmode [OPTIONS] --watch\n"
            "       wanmode INTERFACE [PHYSICAL] [clock CLOCK] [LOOPBACK] [slotmap SLOTMAP]\n"
            "       wanmode INTERFACE [PROTOCOL]\n"
            "       wanmode INTERFACE create | delete [ether] DLCI [name NAME]\n"
            "       wanmode INTERFACE private...\n"
            "\n");
    add_words(out, "PHYSICAL", interface_kinds);
    add_choice(out, "CLOCK", clock_kinds, [](Out& to, const ClockKind& clock) {
        to.add(clock.takes_rate ? " [rate RATE]" : "");
    });
    add_words(out, "LOOPBACK", loopback_words);
    out.add("\n");
    add_protocols(out);
    out.add("\n");
    add_words(out, "ENCODING", encoding_kinds);
    add_words(out, "PARITY", parity_kinds);
    add_choice(out, "LMI", lmi_kinds,
               [](Out& to, const LmiKind& lmi) { to.add(lmi.has_spec ? " [LMI_SPEC]" : ""); });
    out.add("LMI_SPEC := [dce]");
    add_values(out, lmi_values);
    out.add("\n");
}

consteval size_t usage_size() {
    Counter counter;
    add_usage(counter);
    return counter.size;
}

constexpr Text<usage_size()> usage_text = [] {
    Text<usage_size()> text;
    add_usage(text);
    return text;
}();

} // namespace

void write_usage(FILE* out) {
    fwrite(usage_text.bytes, 1, usage_text.size, out);
}
